// The program's folder: every finished file kept in the browser's IndexedDB
// and put back for the next run, shared with the page's other tabs as they
// run; the list of saved files, each opened by its name, downloaded or
// deleted (and a deletion taken back); and "Download all" as one zip.
import { TEMPORARY } from "./numbers.mjs";
import { openListed } from "./opening.mjs";
import { pictureChanged } from "./pictures.mjs";
import { FOLDER, screen, state } from "./state.mjs";
import { testHooks } from "./test_hooks.mjs";

const savedList = document.getElementById("saved");
const noneSaved = document.getElementById("noneSaved");
const downloadAllButton = document.getElementById("downloadAll");
const deletedNote = document.getElementById("deleted");
const deletedText = document.getElementById("deletedText");
const undoDeleteButton = document.getElementById("undoDelete");

// Each finished file is kept in IndexedDB as a record of its own (name ->
// bytes and time): a write or a delete touches only its file, so pages
// open in two tabs never undo each other's files. The same database keeps
// each run's unsaved picture (page/pictures.mjs), a record per run with
// its time indexed.
const DATABASE = "kolvex";
const STORE = "files";
export const PICTURES = "pictures";
let database = null;
let opening = null;

function openDatabase() {
  return new Promise((resolve) => {
    let request;
    try {
      request = indexedDB.open(DATABASE, 2);
    } catch (error) {
      resolve(null);
      return;
    }
    request.onupgradeneeded = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains(STORE)) db.createObjectStore(STORE);
      if (!db.objectStoreNames.contains(PICTURES)) {
        db.createObjectStore(PICTURES).createIndex("time", "time");
      }
    };
    request.onsuccess = () => {
      const db = request.result;
      // A newer page wants the database: let it have it.
      db.onversionchange = () => db.close();
      resolve(db);
    };
    request.onerror = () => {
      console.warn("the files cannot be kept in this browser", request.error);
      resolve(null);
    };
  });
}

// The page's database, opened once (null where the browser keeps nothing).
export async function keptDatabase() {
  if (!opening) opening = openDatabase().then((db) => (database = db));
  return opening;
}

// The tabs of this page tell each other here which file they kept or
// deleted (after IndexedDB has it); each takes the file from IndexedDB.
const CHANGES = "kolvex-files";
const changes = typeof BroadcastChannel === "function" ? new BroadcastChannel(CHANGES) : null;

// Files this tab changed whose write to IndexedDB has not finished yet
// (name -> how many writes): what another tab kept of them is older, and
// is not taken.
const unsynced = new Map();
function markUnsynced(name) {
  unsynced.set(name, (unsynced.get(name) || 0) + 1);
}
function markSynced(name) {
  const left = (unsynced.get(name) || 1) - 1;
  if (left > 0) unsynced.set(name, left);
  else unsynced.delete(name);
}

// Writes the file `name` through as it now is in the folder (or its
// absence), then tells the other tabs; markUnsynced(name) came first.
function keepFile(name) {
  if (!state.module || !database) {
    markSynced(name);
    return;
  }
  const fs = state.module.FS;
  const where = `${FOLDER}/${name}`;
  let record = null;
  try {
    const stat = fs.stat(where);
    if (fs.isFile(stat.mode)) {
      record = { bytes: fs.readFile(where), time: new Date(stat.mtime).getTime() };
    }
  } catch (error) {
    // gone: its record goes too
  }
  // With the pictures in its scope: a file's record is written after a
  // picture's record begun before it (a save's picture goes first).
  let transaction;
  try {
    transaction = database.transaction([STORE, PICTURES], "readwrite");
  } catch (error) {
    markSynced(name);
    console.warn(`${name} could not be kept`, error);
    return;
  }
  const store = transaction.objectStore(STORE);
  if (record) store.put(record, name);
  else store.delete(name);
  transaction.oncomplete = () => {
    markSynced(name);
    changes?.postMessage({ name });
    testHooks.fileKept();
  };
  transaction.onabort = () => {
    markSynced(name);
    console.warn(`${name} could not be kept`, transaction.error);
  };
}

// Another tab kept or deleted `name`: this tab's folder takes the file as
// IndexedDB now holds it, unless this tab's own newer write of it is still
// on its way there.
function takeKept(name) {
  if (!state.module || !database || unsynced.has(name)) return;
  const fs = state.module.FS;
  let request;
  try {
    request = database.transaction(STORE, "readonly").objectStore(STORE).get(name);
  } catch (error) {
    return;
  }
  request.onsuccess = () => {
    // The folder may be a new run's by now; this tab may have written the
    // file meanwhile.
    if (!state.module || state.module.FS !== fs || unsynced.has(name)) return;
    const where = `${FOLDER}/${name}`;
    const record = request.result;
    try {
      quietly(() => {
        if (record) {
          // Written beside it and renamed onto it, as the atomic writer
          // does: a read of the old file under way keeps what it reads.
          const beside = `${FOLDER}/${TEMPORARY.prefix}${name}.kept`;
          fs.writeFile(beside, record.bytes);
          fs.utime(beside, record.time, record.time);
          fs.rename(beside, where);
        } else if (fs.analyzePath(where).exists) {
          fs.unlink(where);
        }
      });
    } catch (error) {
      console.warn(`${name} could not be taken from the other tab`, error);
    }
    showFiles();
  };
}
changes?.addEventListener("message", (event) => {
  if (event.data && typeof event.data.name === "string") takeKept(event.data.name);
});

// The new run's folder with every kept file in it, watched for the files
// the program finishes, and listed.
export async function setUpFolder(fs) {
  fs.mkdir(FOLDER);
  await keptDatabase();
  await restoreFiles(fs);
  watchWrites(fs);
  showFiles();
}

// Puts every kept file into the new run's folder, with its time.
function restoreFiles(fs) {
  if (!database) return Promise.resolve();
  return new Promise((resolve) => {
    const store = database.transaction(STORE, "readonly").objectStore(STORE);
    const keys = store.getAllKeys();
    const values = store.getAll();
    values.onsuccess = () => {
      keys.result.forEach((name, i) => {
        const { bytes, time } = values.result[i];
        const where = `${FOLDER}/${name}`;
        try {
          fs.writeFile(where, bytes);
          fs.utime(where, time, time);
        } catch (error) {
          console.warn(`${name} could not be put back`, error);
        }
      });
      resolve();
    };
    values.onerror = () => resolve();
  });
}

// A file the atomic writer is still writing (its temporary, named after
// the file it becomes); every other name is a file of its own, ".QZ1" too.
const temporaryName = (() => {
  const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  const marks = /X*$/.exec(TEMPORARY.suffix)[0].length;
  const fixed = TEMPORARY.suffix.slice(0, TEMPORARY.suffix.length - marks);
  return new RegExp(`^${escape(TEMPORARY.prefix)}.+${escape(fixed)}[A-Za-z0-9]{${marks}}$`);
})();
const isTemporary = (name) => temporaryName.test(name);

// The program's finished files.
function folderFiles() {
  if (!state.module) return [];
  const fs = state.module.FS;
  const out = [];
  let names = [];
  try {
    names = fs.readdir(FOLDER);
  } catch (error) {
    return out;
  }
  for (const name of names) {
    if (name === "." || name === ".." || isTemporary(name)) continue;
    try {
      const stat = fs.stat(`${FOLDER}/${name}`);
      if (fs.isFile(stat.mode)) out.push({ name, time: new Date(stat.mtime).getTime() });
    } catch (error) {
      // gone meanwhile
    }
  }
  return inListOrder(out);
}

// The files of one picture share the name before the extension (the four
// files of a four-frame save, NAME.QZ1 to NAME.QZ4): they stay together in
// the order of their names, placed by the newest of them; the newest
// picture first.
function inListOrder(files) {
  const stem = (name) => name.replace(/\.[^.]*$/, "");
  const newest = new Map();
  for (const { name, time } of files) {
    newest.set(stem(name), Math.max(newest.get(stem(name)) ?? -Infinity, time));
  }
  const byName = (a, b) => (a < b ? -1 : a > b ? 1 : 0);
  return [...files].sort((a, b) =>
    newest.get(stem(b.name)) - newest.get(stem(a.name)) || byName(stem(a.name), stem(b.name)) ||
    byName(a.name, b.name));
}

const links = new Map();  // name -> { time, url, item, link, download }

// The list of saved files: each name once, the newest picture first.
export function showFiles() {
  const files = folderFiles();
  const present = new Set(files.map((f) => f.name));
  for (const [name, entry] of links) {
    if (present.has(name)) continue;
    URL.revokeObjectURL(entry.url);
    entry.item.remove();
    links.delete(name);
  }
  // A file of the deleted one's name is back: taking the deletion back
  // would write over it.
  if (deleted && present.has(deleted.name)) forgetDeleted();
  for (const file of files) {
    let entry = links.get(file.name);
    if (entry && entry.time !== file.time) {
      URL.revokeObjectURL(entry.url);
      entry.url = null;
    }
    if (!entry) {
      entry = listEntry(file.name);
      links.set(file.name, entry);
    }
    if (!entry.url) {
      const bytes = state.module.FS.readFile(`${FOLDER}/${file.name}`);
      entry.url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
      entry.link.href = entry.url;
      entry.download.href = entry.url;
      const about = `${bytes.length} bytes, ${new Date(file.time).toLocaleString()}`;
      entry.link.title = `Open ${file.name} (${about})`;
      entry.download.title = `Download ${file.name} (${about})`;
      entry.time = file.time;
    }
    savedList.append(entry.item);  // in list order
  }
  noneSaved.hidden = files.length > 0;
  savedList.prepend(noneSaved);
  downloadAllButton.hidden = files.length === 0;
}

// A file's entry: its name opens it; beside it, its download and its
// deletion. The name is a link to the file's bytes too, so that a click
// with a modifier or the middle button (or "Save link as") still saves it.
function listEntry(name) {
  const item = document.createElement("li");
  const link = document.createElement("a");
  link.className = "saved-file";
  link.download = name;
  link.textContent = name;
  link.addEventListener("click", (event) => {
    if (event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) {
      return;
    }
    event.preventDefault();
    openListed(name);
  });
  const download = document.createElement("a");
  download.className = "download-file";
  download.download = name;
  download.textContent = "download";
  download.setAttribute("aria-label", `Download ${name}`);
  const remove = document.createElement("button");
  remove.type = "button";
  remove.className = "delete-file";
  remove.textContent = "delete";
  remove.setAttribute("aria-label", `Delete ${name}`);
  remove.addEventListener("click", () => deleteFile(name));
  item.append(link, " ", download, remove);
  return { time: null, url: null, item, link, download };
}

// The file deleted last, until the next deletion or a reload: its name,
// bytes and time, for "Undo".
let deleted = null;

function deleteFile(name) {
  if (!state.module) return;
  const fs = state.module.FS;
  const where = `${FOLDER}/${name}`;
  let kept;
  try {
    kept = { name, bytes: fs.readFile(where), time: new Date(fs.stat(where).mtime).getTime() };
    fs.unlink(where);
  } catch (error) {
    return;
  }
  deleted = kept;
  deletedText.textContent = `Deleted ${name} \u2014 `;
  deletedNote.hidden = false;
  screen.focus({ preventScroll: true });
}

function forgetDeleted() {
  deleted = null;
  deletedNote.hidden = true;
}

// Puts the deleted file back as it was, here and in IndexedDB.
undoDeleteButton.addEventListener("click", () => {
  const file = deleted;
  forgetDeleted();
  if (!file || !state.module) return;
  const fs = state.module.FS;
  const where = `${FOLDER}/${file.name}`;
  try {
    fs.writeFile(where, file.bytes);
    fs.utime(where, file.time, file.time);
  } catch (error) {
    console.warn(`${file.name} could not be put back`, error);
    return;
  }
  markUnsynced(file.name);
  keepFile(file.name);
  showFiles();
  screen.focus({ preventScroll: true });
});

// Tells the page when the program finishes a file (the atomic writer
// renames its temporary file onto the name) or a file goes.
function watchWrites(fs) {
  // The program names its files relative to its folder.
  const nameInFolder = (where) => {
    const full = (where.startsWith("/") ? where : `${fs.cwd()}/${where}`)
      .replace(/\/\.?\//g, "/");
    const name = full.slice(FOLDER.length + 1);
    const finished = full.startsWith(`${FOLDER}/`) && name !== "" && !name.includes("/") &&
      !isTemporary(name);
    return finished ? name : null;
  };
  // Unsynced at once: what another tab kept of the name meanwhile is older.
  const changed = (name) => {
    if (name === null) return;
    markUnsynced(name);
    setTimeout(() => written(name), 0);
  };
  const rename = fs.rename;
  fs.rename = function (from, to) {
    // The in-memory folder keeps a file renamed over among the names it
    // looks up: once the file that replaced it goes, the old one would be
    // found again (read, loaded) though no listing shows it.
    let replaced = null;
    try {
      replaced = fs.lookupPath(to).node;
    } catch (error) {
      // nothing there
    }
    const result = rename.call(this, from, to);
    if (replaced && fs.isFile(replaced.mode) && replaced !== fs.lookupPath(to).node) {
      fs.hashRemoveNode(replaced);
    }
    if (!quiet) for (const name of [nameInFolder(from), nameInFolder(to)]) changed(name);
    return result;
  };
  const unlink = fs.unlink;
  fs.unlink = function (where) {
    const result = unlink.call(this, where);
    if (!quiet) changed(nameInFolder(where));
    return result;
  };
}

// While set, the folder's changes are the page's own taking of another
// tab's files: nothing to keep or tell.
let quiet = false;
function quietly(change) {
  quiet = true;
  try {
    change();
  } finally {
    quiet = false;
  }
}

// The page put a chosen file `name` into the folder.
export function fileWritten(name) {
  markUnsynced(name);
  written(name);
}

// The file `name` is finished (or went): kept, told, listed;
// markUnsynced(name) came first.
function written(name) {
  keepFile(name);
  showFiles();
  if (state.restored) {
    state.savedSinceRestore = true;
    pictureChanged();
  }
}

export function download(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

downloadAllButton.addEventListener("click", () => {
  const entries = {};
  for (const file of folderFiles()) {
    entries[file.name] = [state.module.FS.readFile(`${FOLDER}/${file.name}`), { level: 6 }];
  }
  const zip = fflate.zipSync(entries);
  download(new Blob([zip], { type: "application/zip" }), "kolvex-pictures.zip");
});
