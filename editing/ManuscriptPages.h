#pragma once

#include <QtGlobal>

#include <vector>

// A text on 400-字 manuscript paper (原稿用紙): 20 squares to a row, 20 rows
// to a page. A line fills as many rows as its characters need, an empty line
// takes a row of its own, and a line break always ends the row.
struct ManuscriptPages
{
    qsizetype pages = 0; // full pages
    qsizetype rows = 0;  // rows on the page after them

    static constexpr int RowLength = 20;
    static constexpr int PageRows = 20;

    // From each line's character count; a last empty line (after a final line
    // break) is no row.
    static ManuscriptPages of(const std::vector<qsizetype> &lineCounts);
};
