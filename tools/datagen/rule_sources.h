// The generators of the rule assets read the rule files of the sources to learn what to make:
// the rows of a CSV rule table, and the chunks of an addon or card file.
#pragma once

#include "datagen.h"

#include <string>
#include <vector>

// The lines of "data/<name>" split into cells, upper-cased, title and tag lines first.
bool ReadRuleTable(const TDataGenContext& context, const char* name,
                   std::vector<std::vector<std::string>>* rows);
// The index of a tag in the tag line, or -1.
int RuleColumn(const std::vector<std::string>& tags, const char* tag);

// One chunk of a chunked rule file: its name and its tags' first values, upper-cased.
struct TRuleChunk
{
    std::string mName;
    std::vector<std::pair<std::string, std::string>> mValues;

    // The first value of the tag, or an empty text.
    std::string Value(const char* tag) const;
};

// The named chunks of "data/<name>" in file order.
bool ReadRuleChunks(const TDataGenContext& context, const char* name,
                    std::vector<TRuleChunk>* chunks);
