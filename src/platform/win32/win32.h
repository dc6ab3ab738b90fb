// The Win32 stand-in in one include.
#pragma once

#include "platform/win32/crt.h"
#include "platform/win32/debug.h"
#include "platform/win32/files.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/messages.h"
#include "platform/win32/module.h"
#include "platform/win32/mutex.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/process.h"
#include "platform/win32/shell.h"
#include "platform/win32/sync.h"
#include "platform/win32/thread.h"
#include "platform/win32/time.h"
#include "platform/win32/user.h"
#include "platform/win32/win32_types.h"
#include "platform/win32/window.h"
