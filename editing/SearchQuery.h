#pragma once

#include <QString>

// What the user asked to find, with the Find and Replace dialogs' choices.
struct SearchQuery
{
    QString pattern;
    bool caseSensitive = false;
    bool regularExpression = false;
    bool wrapAround = true;

    bool operator==(const SearchQuery &) const = default;
};

enum class SearchDirection { Forward, Backward };
