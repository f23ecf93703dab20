// The program's folder: every finished file kept in the browser's IndexedDB
// and put back for the next run, the list of saved files with their
// downloads and deletions, and "Download all" as one zip.
import { TEMPORARY } from "./numbers.mjs";
import { pictureChanged } from "./pictures.mjs";
import { FOLDER, screen, state } from "./state.mjs";
import { testHooks } from "./test_hooks.mjs";

const savedList = document.getElementById("saved");
const noneSaved = document.getElementById("noneSaved");
const downloadAllButton = document.getElementById("downloadAll");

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

// Writes the file `name` through as it now is in the folder (or its
// absence).
function keepFile(name) {
  if (!state.module || !database) return;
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
  const transaction = database.transaction([STORE, PICTURES], "readwrite");
  const store = transaction.objectStore(STORE);
  if (record) store.put(record, name);
  else store.delete(name);
  transaction.oncomplete = () => testHooks.fileKept();
  transaction.onerror = () => console.warn(`${name} could not be kept`, transaction.error);
}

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
  out.sort((a, b) => b.time - a.time || a.name.localeCompare(b.name));
  return out;
}

const links = new Map();  // name -> { time, url, item, link }

// The list of saved files: each name once, the newest first.
export function showFiles() {
  const files = folderFiles();
  const present = new Set(files.map((f) => f.name));
  for (const [name, entry] of links) {
    if (present.has(name)) continue;
    URL.revokeObjectURL(entry.url);
    entry.item.remove();
    links.delete(name);
  }
  for (const file of files) {
    let entry = links.get(file.name);
    if (entry && entry.time !== file.time) {
      URL.revokeObjectURL(entry.url);
      entry.url = null;
    }
    if (!entry) {
      const item = document.createElement("li");
      const link = document.createElement("a");
      link.className = "saved-file";
      link.download = file.name;
      link.textContent = file.name;
      const remove = document.createElement("button");
      remove.type = "button";
      remove.className = "delete-file";
      remove.textContent = "delete";
      remove.setAttribute("aria-label", `Delete ${file.name}`);
      remove.addEventListener("click", () => deleteFile(file.name));
      item.append(link, remove);
      entry = { time: file.time, url: null, item, link };
      links.set(file.name, entry);
    }
    if (!entry.url) {
      const bytes = state.module.FS.readFile(`${FOLDER}/${file.name}`);
      entry.url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
      entry.link.href = entry.url;
      entry.link.title = `${bytes.length} bytes, ${new Date(file.time).toLocaleString()}`;
      entry.time = file.time;
    }
    savedList.append(entry.item);  // in order, newest first
  }
  noneSaved.hidden = files.length > 0;
  savedList.prepend(noneSaved);
  downloadAllButton.hidden = files.length === 0;
}

function deleteFile(name) {
  if (!state.module) return;
  try {
    state.module.FS.unlink(`${FOLDER}/${name}`);
  } catch (error) {
    return;
  }
  screen.focus({ preventScroll: true });
}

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
  const rename = fs.rename;
  fs.rename = function (from, to) {
    const result = rename.call(this, from, to);
    for (const name of [nameInFolder(from), nameInFolder(to)]) {
      if (name !== null) setTimeout(() => fileWritten(name), 0);
    }
    return result;
  };
  const unlink = fs.unlink;
  fs.unlink = function (where) {
    const result = unlink.call(this, where);
    const name = nameInFolder(where);
    if (name !== null) setTimeout(() => fileWritten(name), 0);
    return result;
  };
}

// At the first save, the browser is asked to keep this site's storage even
// when space runs short (it may say no; the files are kept all the same).
let persistAsked = false;
function askToPersist() {
  if (persistAsked || !navigator.storage?.persist) return;
  persistAsked = true;
  navigator.storage.persist().catch(() => {});
}

export function fileWritten(name) {
  if (folderFiles().some((file) => file.name === name)) askToPersist();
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
