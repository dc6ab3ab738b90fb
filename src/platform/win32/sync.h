// Critical sections: recursive locks, as Win32 gives them.
#pragma once

#include <pthread.h>

struct CRITICAL_SECTION
{
    pthread_mutex_t mMutex;
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
