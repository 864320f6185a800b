#pragma once

// The seven cue clips, by index.
enum Cue : int {
    CueKey = 0,   // a typing key; Paste
    CueMove = 1,  // a caret-moving key; a left click
    CueEnter = 2, // Enter
    CueErase = 3, // Backspace, Delete; Cut and Delete commands
    CueOpen = 4,  // start-up, New, Open, a dropped file
    CueClose = 5, // closing the main window
    CueSave = 6,  // Save and Save As
};

inline constexpr int CueCount = 7;
