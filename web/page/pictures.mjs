// The picture: "Download as PNG", and each run's unsaved picture kept in
// the browser's IndexedDB as it changes (after each step, at most every
// 2 s), so that a tab frozen and then killed, a crash or several tabs
// closed one after another each leave theirs; the next visit offers each
// as a "Restore" button of its own, the newest ten.
import { CANVAS, CANVAS_FILE_MAGIC } from "./numbers.mjs";
import { PICTURES, download, keptDatabase } from "./folder.mjs";
import { openNow } from "./opening.mjs";
import { LAST_PICTURE, context, screen, state } from "./state.mjs";
import { testHooks } from "./test_hooks.mjs";

const restoreList = document.getElementById("restores");
const downloadPngButton = document.getElementById("downloadPng");

// The picture's part of the screen: at the newest main-loop pass, else as
// the screen shows it now.
function pictureImage() {
  const { picture } = state;
  if (!picture) return context.getImageData(CANVAS.x, CANVAS.y, CANVAS.width, CANVAS.height);
  const out = new ImageData(picture.width, picture.height);
  for (let i = 0; i < picture.colours.length; ++i) {
    const c = picture.colours[i] & 15;
    out.data[4 * i] = picture.rgb[3 * c];
    out.data[4 * i + 1] = picture.rgb[3 * c + 1];
    out.data[4 * i + 2] = picture.rgb[3 * c + 2];
    out.data[4 * i + 3] = 255;
  }
  return out;
}

function pictureCanvas() {
  const out = document.createElement("canvas");
  out.width = CANVAS.width;
  out.height = CANVAS.height;
  out.getContext("2d").putImageData(pictureImage(), 0, 0);
  return out;
}

// The picture's name as the title shows it, for a downloaded PNG.
function pictureName() {
  const match = /^\*?(.+) \u2014 /.exec(state.title);
  const name = match ? match[1].replace(/\.[^.]*$/, "") : "kolvex";
  return `${name}.png`;
}

downloadPngButton.addEventListener("click", () => {
  pictureCanvas().toBlob((blob) => download(blob, pictureName()), "image/png");
});

// How many kept pictures stay (the newest), and how often at most a run's
// record is written while its picture changes.
const KEPT_PICTURES = 10;
const KEEP_EVERY_MS = 2000;

// This run's record: its key, whether it holds a picture, the kept
// picture it was restored from (gone once this run's record supersedes it
// or the picture is saved).
let runKey = "";
let recordWritten = false;
let restoredFrom = null;
// The writes: something changed since the last one, when that was, the
// write waiting for its turn.
let changed = false;
let lastWrite = -Infinity;
let waiting = 0;
let soon = false;
// Writes begun and writes finished, counted: equal when IndexedDB holds
// what was last written.
let begun = 0;
let finished = 0;
let noted = false;

// A page that goes may not see its last write finish: what it leaves is
// also noted at once in localStorage under this prefix and the run's key
// (the record, or {gone: true}), and the next visit writes it through.
const LEAVING = "kolvex.leaving.";

// A key no other run has: its start time and a few random letters.
const newKey = () => `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;

// The picture's name as the title shows it ("" before it has one).
const titleName = () =>
  state.title.replace(/^\*/, "").replace(/ \u2014 .*$/, "").replace(/^Kolvex 2\.0$/, "");

// A new run: a record of its own, nothing written yet.
export function newRun() {
  clearTimeout(waiting);
  waiting = 0;
  runKey = newKey();
  recordWritten = false;
  restoredFrom = null;
  changed = false;
  lastWrite = -Infinity;
  begun = finished = 0;
  noted = false;
}

// The picture or its status changed (a step closed, a file was saved or
// opened): written now, or once KEEP_EVERY_MS has passed since the last
// write; a picture now kept in a file loses its record at once.
export function pictureChanged() {
  changed = true;
  if (soon) return;
  const wait = state.pictureKept ? 0 : lastWrite + KEEP_EVERY_MS - performance.now();
  if (wait <= 0) {
    clearTimeout(waiting);
    waiting = 0;
    // After the host's call that brought it (the title comes next).
    soon = true;
    queueMicrotask(() => {
      soon = false;
      keepNow();
    });
  } else if (!waiting) {
    waiting = setTimeout(keepNow, wait);
  }
}

// Writes this run's record as the picture now stands: its colour numbers
// (compressed), name and time when unsaved, else no record.
async function keepNow() {
  clearTimeout(waiting);
  waiting = 0;
  if (!changed || !runKey) return;
  changed = false;
  const { picture } = state;
  const unsaved = !state.pictureKept && picture !== null;
  if (!unsaved && !recordWritten && !(restoredFrom && state.savedSinceRestore)) return;
  lastWrite = performance.now();
  const write = ++begun;
  const database = await keptDatabase();
  if (!database) return;
  try {
    const transaction = database.transaction(PICTURES, "readwrite");
    const store = transaction.objectStore(PICTURES);
    if (unsaved) {
      store.put(recordOf(picture), runKey);
      recordWritten = true;
      // This run's picture comes from the restored one: it takes its place.
      if (restoredFrom) store.delete(restoredFrom);
      restoredFrom = null;
      pruneOldest(store);
    } else {
      store.delete(runKey);
      recordWritten = false;
      if (restoredFrom && state.savedSinceRestore) {
        store.delete(restoredFrom);
        restoredFrom = null;
      }
    }
    transaction.oncomplete = () => {
      finished = Math.max(finished, write);
      // Still here (the page was only hidden): the note is out of date.
      if (noted && finished === begun && !changed) {
        localStorage.removeItem(LEAVING + runKey);
        noted = false;
      }
      testHooks.pictureStored();
    };
    transaction.onerror = () => console.warn("the picture could not be kept", transaction.error);
  } catch (error) {
    console.warn("the picture could not be kept", error);
  }
}

const recordOf = (picture) => ({
  time: Date.now(), name: titleName(), width: picture.width, height: picture.height,
  colours: fflate.zlibSync(picture.colours, { level: 6 }),
});

// Bytes as text for localStorage, and back.
function toText(bytes) {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
}
const fromText = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

// Notes what this run leaves, at once (see LEAVING).
function noteLeaving() {
  try {
    const { picture } = state;
    if (!state.pictureKept && picture) {
      const record = recordOf(picture);
      record.colours = toText(record.colours);
      localStorage.setItem(LEAVING + runKey, JSON.stringify(record));
      noted = true;
    } else if (begun > 0) {
      localStorage.setItem(LEAVING + runKey, JSON.stringify({ gone: true }));
      noted = true;
    }
  } catch (error) {
    console.warn("the picture could not be kept", error);
  }
}

// Deletes every kept picture but the newest KEPT_PICTURES.
function pruneOldest(store) {
  let seen = 0;
  const cursor = store.index("time").openKeyCursor(null, "prev");
  cursor.onsuccess = () => {
    const at = cursor.result;
    if (!at) return;
    if (++seen > KEPT_PICTURES) store.delete(at.primaryKey);
    at.continue();
  };
}

// The kept picture as a file the program opens as one step: a short
// header, then the colour numbers row by row (src/app/web_main.cpp reads it).
function keptPictureFile(kept) {
  const colours = fflate.unzlibSync(kept.colours);
  const header = new TextEncoder().encode(`${CANVAS_FILE_MAGIC}${kept.width} ${kept.height}\n`);
  const bytes = new Uint8Array(header.length + colours.length);
  bytes.set(header);
  bytes.set(colours, header.length);
  return { name: kept.name || "RESTORED", bytes };
}

// What pages that went noted (LEAVING), and a picture an earlier version
// of the page kept in localStorage, become records like the others.
function takeOverNotes(store) {
  const notes = [];
  for (let i = 0; i < localStorage.length; ++i) {
    const key = localStorage.key(i);
    if (key.startsWith(LEAVING)) notes.push([key, key.slice(LEAVING.length)]);
    if (key === LAST_PICTURE) notes.push([key, newKey()]);
  }
  for (const [key, runOf] of notes) {
    try {
      const note = JSON.parse(localStorage.getItem(key));
      if (note.gone) {
        store.delete(runOf);
      } else {
        store.put({
          time: note.time || Date.now(), name: note.name || "", width: note.width,
          height: note.height, colours: fromText(note.colours),
        }, runOf);
      }
    } catch (error) {
      console.warn("a kept picture cannot be read", error);
    }
    localStorage.removeItem(key);
  }
}

// Every kept picture but this run's, the newest first.
function keptPictures(database) {
  return new Promise((resolve) => {
    try {
      const transaction = database.transaction(PICTURES, "readwrite");
      const store = transaction.objectStore(PICTURES);
      takeOverNotes(store);
      const keys = store.getAllKeys();
      const values = store.getAll();
      transaction.oncomplete = () => {
        const out = values.result.map((kept, i) => ({ key: keys.result[i], kept }))
          .filter((entry) => entry.key !== runKey)
          .sort((a, b) => b.kept.time - a.kept.time);
        resolve(out.slice(0, KEPT_PICTURES));
      };
      transaction.onerror = () => resolve([]);
    } catch (error) {
      resolve([]);
    }
  });
}

const label = (kept) =>
  `Restore ${kept.name || "the unsaved picture"} of ${new Date(kept.time).toLocaleString()}`;

// Offers each kept picture as its own button (the newest is #restore).
export async function offerRestore() {
  restoreList.replaceChildren();
  const database = await keptDatabase();
  if (!database) return;
  const entries = await keptPictures(database);
  entries.forEach(({ key, kept }, i) => {
    const button = document.createElement("button");
    button.type = "button";
    button.className = "restore";
    if (i === 0) button.id = "restore";
    button.textContent = label(kept);
    button.addEventListener("click", () => restore(button, key, kept));
    restoreList.append(button);
  });
}

function restore(button, key, kept) {
  button.remove();
  if (!state.module || !state.running) return;
  let file = null;
  try {
    file = keptPictureFile(kept);
  } catch (error) {
    console.warn("the kept picture cannot be read", error);
    return;
  }
  openNow(file.name, file.bytes);
  // Kept until this run's own record holds the picture, or it is saved.
  state.restored = true;
  state.savedSinceRestore = false;
  restoredFrom = key;
  screen.focus({ preventScroll: true });
}

// The page goes away, is hidden or frozen: what waits is written now.
const keepBeforeLeaving = () => {
  if (changed || finished !== begun) noteLeaving();
  if (changed) keepNow();
};
window.addEventListener("pagehide", keepBeforeLeaving);
document.addEventListener("freeze", keepBeforeLeaving);
document.addEventListener("visibilitychange", () => {
  if (document.visibilityState === "hidden") keepBeforeLeaving();
});

// The run ended: its picture is written now ("Start again" offers it
// back), the offers of this run go.
export function pictureAtEnd() {
  keepBeforeLeaving();
  restoreList.replaceChildren();
}
