// What the browser tests (web/e2e.test.mjs, web/measure_idle.mjs) read of
// the page, all set here and nowhere else: keys of document.body.dataset,
// strings as the dataset holds them, and one global.
//
//   state         "starting", "running" or "ended": where the run is
//   exitStatus    the ended run's exit status
//   frames        how many screens were drawn in this run
//   textCursor    "x,y" of the text cursor's cell, "" while it is hidden
//   refusedKeys   how many keys the line input refused in this run
//   pictureKept   "true" or "false": whether the picture is kept in a file
//   keysQueued    how many keys were queued for the program
//   arrow         "shown" while the pointer's arrow is shown, else ""
//   loupe         "x,y,boxX,boxY" of the loupe shown (the pointer it is
//                 for, its box's top-left), "" while it is hidden
//   persisted     how many file writes and deletions reached IndexedDB
//   keyWait       "true" or "false": whether the program waits for a key, as
//                 the host last said
//   picturesStored  how many writes of the run's unsaved picture (or of its
//                 absence) reached IndexedDB
//
//   window.kolvexPage.module()   the running program's module (its FS)

const data = document.body.dataset;

const count = (key) => {
  data[key] = String(Number(data[key] || 0) + 1);
};

export const testHooks = {
  runStarting() {
    data.state = "starting";
    data.frames = "0";
    data.textCursor = "";
  },
  runRunning() {
    data.state = "running";
  },
  runEnded(status) {
    data.state = "ended";
    data.exitStatus = String(status);
  },
  screenDrawn() {
    count("frames");
  },
  textCursorShown(shown, x, y) {
    data.textCursor = shown ? `${x},${y}` : "";
  },
  keysRefused(refused) {
    data.refusedKeys = String(refused);
  },
  pictureKept(kept) {
    data.pictureKept = String(kept);
  },
  arrowShown(shown) {
    const arrow = shown ? "shown" : "";
    if (data.arrow !== arrow) data.arrow = arrow;
  },
  loupeShown(shown, x, y, boxX, boxY) {
    data.loupe = shown ? `${x},${y},${boxX},${boxY}` : "";
  },
  keyQueued() {
    count("keysQueued");
  },
  fileKept() {
    count("persisted");
  },
  waitingForKey(waiting) {
    data.keyWait = String(waiting);
  },
  pictureStored() {
    count("picturesStored");
  },
  // The page's own handle for the tests.
  expose(page) {
    window.kolvexPage = page;
  },
};
