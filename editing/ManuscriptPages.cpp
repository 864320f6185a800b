/*
 * Adds up the rows of the lines and splits the sum into full pages and a remainder.
 */
#include "editing/ManuscriptPages.h"

ManuscriptPages ManuscriptPages::of(const std::vector<qsizetype> &lineCounts)
{
    size_t lines = lineCounts.size();
    if (lines > 0 && lineCounts.back() == 0)
        --lines;
    qsizetype rows = 0;
    // Rounds up: 20 characters take one row, 21 take two.
    for (size_t i = 0; i < lines; ++i)
        rows += lineCounts[i] == 0 ? 1 : (lineCounts[i] + RowLength - 1) / RowLength;
    return {rows / PageRows, rows % PageRows};
}
