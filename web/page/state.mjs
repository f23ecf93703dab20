// What the page's modules share: the places the program's files go, the
// screen's elements, and the state of the run as the page last saw it.
// Whatever only one module needs stays in that module.

// The program's folder, kept in the browser's IndexedDB.
export const FOLDER = "/pictures";
// Where a file to open is put for the run (not kept).
export const OPENING = "/opening";
// Where an earlier version of the page kept the unsaved picture
// (localStorage; page/pictures.mjs takes it over).
export const LAST_PICTURE = "kolvex.lastPicture";

// The program's screen, the arrow and text cursor drawn over it, and the
// box round the three.
export const screen = document.getElementById("screen");
export const arrow = document.getElementById("arrow");
export const cursor = document.getElementById("cursor");
export const screenBox = document.getElementById("screenBox");
export const context = screen.getContext("2d", { alpha: false });

export const state = {
  module: null,          // the running program's module
  running: false,
  buttons: 0,            // the button bits as the page last saw them
  activePointer: null,   // the pointer (mouse, pen, finger) that drives the program
  inside: false,         // the pointer is over the screen
  pointer: { shown: false, x: 0, y: 0 },
  textCursor: { shown: false, x: 0, y: 0 },
  refusedKeys: 0,
  title: "Kolvex 2.0",
  pictureKept: true,     // as the program last said (kept: nothing to lose)
  restored: false,       // a "Restore" button was used in this run
  savedSinceRestore: false,
  // The picture's part of the screen at the newest main-loop pass, when no
  // dialogue covers it: its colour numbers and the 16 colours (8-bit RGB).
  // What "Download as PNG" gives and what is kept for the next visit.
  picture: null,
  pendingName: null,     // a chosen file waiting for a LOAD prompt
};
