// The page around the program: draws the frames the web host hands over,
// queues pointer, pen, touch and key events for its reads and wakes a read
// parked waiting for them, keeps the program's folder in the browser, offers
// its files for download, opens chosen and dropped files, and keeps an
// unsaved picture across visits.
"use strict";

const kolvexPage = (() => {
  const WIDTH = 640;
  const HEIGHT = 480;
  // The picture's part of the screen (corners inclusive).
  const CANVAS = { x: 56, y: 33, width: 579, height: 397 };
  // Event kinds, as src/hosts/web/web_host.cpp reads them.
  const MOVE = 1;
  const BUTTONS = 2;
  const TEXT = 3;
  const KEY_NAME = 4;
  const REQUEST = 5;
  // Host requests (the first value of a REQUEST event).
  const UNDO = 1;
  const REDO = 2;
  const OPEN = 3;
  // The program's folder, kept in the browser's IndexedDB.
  const FOLDER = "/pictures";
  // Where a file to open is put for the run (not kept).
  const OPENING = "/opening";
  // The unsaved picture of an earlier visit (localStorage keys).
  const LAST_PICTURE = "kolvex.lastPicture";

  const screen = document.getElementById("screen");
  const arrow = document.getElementById("arrow");
  const cursor = document.getElementById("cursor");
  const frame = document.getElementById("frame");
  const stage = document.getElementById("stage");
  const statusLine = document.getElementById("status");
  const endedLine = document.getElementById("ended");
  const exitStatus = document.getElementById("exitStatus");
  const restartButton = document.getElementById("restart");
  const restoreButton = document.getElementById("restore");
  const picker = document.getElementById("picker");
  const loadNote = document.getElementById("loadNote");
  const typeNameButton = document.getElementById("typeName");
  const downloadPngButton = document.getElementById("downloadPng");
  const downloadAllButton = document.getElementById("downloadAll");
  const savedList = document.getElementById("saved");
  const noneSaved = document.getElementById("noneSaved");
  const dropNote = document.getElementById("dropNote");

  const context = screen.getContext("2d", { alpha: false });
  const image = context.createImageData(WIDTH, HEIGHT);
  const arrowContext = arrow.getContext("2d");

  let module = null;     // the running program's module
  let running = false;
  let queue = [];        // events for the program's reads, oldest first
  let wakeUp = null;     // resumes a parked read
  let wakeTimer = 0;
  let wakeScheduled = false;
  let buttons = 0;       // the button bits as the page last saw them
  let activePointer = null;  // the pointer (mouse, pen, finger) that drives the program
  let inside = false;    // the pointer is over the screen
  let cssScale = 1;      // CSS pixels per screen pixel
  let pointer = { shown: false, x: 0, y: 0 };
  let textCursor = { shown: false, x: 0, y: 0 };
  let refusedKeys = 0;
  let title = "Kolvex 2.0";
  let pictureKept = true;   // as the program last said (kept: nothing to lose)
  let restored = false;     // "Restore the last picture" was used in this run
  let savedSinceRestore = false;
  // The picture's part of the screen at the newest main-loop pass, when no
  // dialogue covers it: its colour numbers and the 16 colours (8-bit RGB).
  // What "Download as PNG" gives and what is kept for the next visit.
  let picture = null;
  let pendingName = null;   // a chosen file waiting for a LOAD prompt

  // --- The screen's size ---------------------------------------------------

  // Whole-number device-pixel scales while the whole screen fits at least
  // 1:1; below that the largest scale that still shows all of it.
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const width = stage.clientWidth - 8;   // less the padding around the focus ring
    const height = stage.clientHeight - 8;
    if (width <= 0 || height <= 0) return;
    const fit = Math.min(width / WIDTH, height / HEIGHT);
    const whole = Math.floor(fit * ratio);
    const sharp = fit >= 1 && whole >= 1;
    cssScale = sharp ? whole / ratio : fit;
    frame.classList.toggle("sharp", sharp);
    screen.style.width = `${WIDTH * cssScale}px`;
    screen.style.height = `${HEIGHT * cssScale}px`;
    arrow.style.width = `${arrow.width * cssScale}px`;
    arrow.style.height = `${arrow.height * cssScale}px`;
    placeArrow();
    placeCursor();
  }

  function placeArrow() {
    arrow.style.display = pointer.shown && (inside || buttons !== 0) ? "block" : "none";
    arrow.style.transform = `translate(${pointer.x * cssScale}px, ${pointer.y * cssScale}px)`;
  }

  // The text cursor blinks by a timer of two wake-ups a second while it is
  // shown (a CSS animation would draw frames all the time).
  const BLINK_MS = 530;
  let blinkTimer = 0;
  function blink(on) {
    clearInterval(blinkTimer);
    blinkTimer = 0;
    cursor.classList.remove("off");
    if (on && !document.hidden) {
      blinkTimer = setInterval(() => cursor.classList.toggle("off"), BLINK_MS);
    }
  }

  // The text cursor: the bottom two rows of its 8 x 16 cell.
  function placeCursor() {
    if (textCursor.shown !== cursor.classList.contains("on")) blink(textCursor.shown);
    cursor.classList.toggle("on", textCursor.shown);
    cursor.style.width = `${8 * cssScale}px`;
    cursor.style.height = `${2 * cssScale}px`;
    cursor.style.transform =
      `translate(${textCursor.x * cssScale}px, ${(textCursor.y + 14) * cssScale}px)`;
  }

  // The screen pixel under a pointer event, clamped into the screen.
  function screenPoint(event) {
    const rect = screen.getBoundingClientRect();
    const x = Math.floor(((event.clientX - rect.left) * WIDTH) / rect.width);
    const y = Math.floor(((event.clientY - rect.top) * HEIGHT) / rect.height);
    return {
      x: Math.min(WIDTH - 1, Math.max(0, x)),
      y: Math.min(HEIGHT - 1, Math.max(0, y)),
    };
  }

  // --- What the web host calls --------------------------------------------

  const host = {
    nextEvent() {
      return queue.length > 0 ? queue.shift() : null;
    },
    // A read with nothing to do waits here until the next event (or
    // `timeoutMs`, when not negative).
    park(resume, timeoutMs) {
      if (queue.length > 0 || !running) {
        resume();
        return;
      }
      wakeUp = resume;
      if (timeoutMs >= 0) wakeTimer = setTimeout(wake, timeoutMs);
    },
    drawScreen(rgba) {
      image.data.set(rgba);
      context.putImageData(image, 0, 0);
      document.body.dataset.frames = String(Number(document.body.dataset.frames || 0) + 1);
    },
    showPointer(shown, x, y) {
      pointer = { shown, x, y };
      placeArrow();
    },
    setArrow(rgba, width, height) {
      arrow.width = width;
      arrow.height = height;
      const pixels = arrowContext.createImageData(width, height);
      pixels.data.set(rgba);
      arrowContext.putImageData(pixels, 0, 0);
      layout();
    },
    showTextCursor(shown, x, y, refused) {
      textCursor = { shown, x, y };
      placeCursor();
      document.body.dataset.textCursor = shown ? `${x},${y}` : "";
      if (refused !== refusedKeys) {
        refusedKeys = refused;
        document.body.dataset.refusedKeys = String(refused);
        showRefusal();
      }
      updateTypeName();
    },
    pictureStatus(newTitle, kept) {
      title = newTitle;
      pictureKept = kept;
      document.title = newTitle;
      document.body.dataset.pictureKept = String(kept);
    },
    // The picture as a pass of the main loop left it (no dialogue over it).
    picture(pixels, rgb, kept) {
      const colours = new Uint8Array(CANVAS.width * CANVAS.height);
      for (let y = 0; y < CANVAS.height; ++y) {
        const from = (CANVAS.y + y) * WIDTH + CANVAS.x;
        colours.set(pixels.subarray(from, from + CANVAS.width), y * CANVAS.width);
      }
      picture = { colours, width: CANVAS.width, height: CANVAS.height, rgb };
      pictureKept = kept;
    },
    started() {},
  };

  // A key the line input could not take: the cursor's cell flashes.
  function showRefusal() {
    frame.animate(
      [{ boxShadow: "0 0 0 3px #ff5555" }, { boxShadow: "0 0 0 3px transparent" }],
      { duration: 250 });
    cursor.animate([{ background: "#ff5555" }, { background: "#fff" }], { duration: 250 });
  }

  // --- Events for the program -----------------------------------------------

  function wake() {
    wakeScheduled = false;
    clearTimeout(wakeTimer);
    wakeTimer = 0;
    const resume = wakeUp;
    wakeUp = null;
    if (resume) resume();
  }

  function push(event) {
    if (!running) return;
    // Movements between two reads: only the last one matters.
    const last = queue[queue.length - 1];
    if (event.kind === MOVE && last && last.kind === MOVE) queue[queue.length - 1] = event;
    else queue.push(event);
    if (event.kind === TEXT || event.kind === KEY_NAME) {
      document.body.dataset.keysQueued = String(Number(document.body.dataset.keysQueued || 0) + 1);
    }
    // Wake a parked read once this handler's events are all queued.
    if (wakeUp && !wakeScheduled) {
      wakeScheduled = true;
      queueMicrotask(wake);
    }
  }

  function request(kind, path = "") {
    push({ kind: REQUEST, a: kind, text: path });
  }

  // --- Pointer: mouse, pen and touch ----------------------------------------

  // The program's button bits: 1 left (or pen tip, or finger), 2 right (or
  // the pen's barrel button), 4 middle; PointerEvent.buttons has the same.
  function setButtons(event, next) {
    const p = screenPoint(event);
    if (next === buttons) {
      push({ kind: MOVE, a: p.x, b: p.y });
      return;
    }
    buttons = next;
    push({ kind: BUTTONS, a: p.x, b: p.y, c: buttons });
  }

  screen.addEventListener("pointerdown", (event) => {
    if (activePointer !== null && event.pointerId !== activePointer) return;
    event.preventDefault();
    activePointer = event.pointerId;
    screen.setPointerCapture(event.pointerId);
    screen.focus({ preventScroll: true });
    inside = true;
    setButtons(event, event.buttons & 7);
    placeArrow();
  });
  screen.addEventListener("pointermove", (event) => {
    if (activePointer !== null && event.pointerId !== activePointer) return;
    // A finger or pen hovering without touching: nothing to do.
    if (event.pointerType !== "mouse" && activePointer === null) return;
    inside = true;
    setButtons(event, event.buttons & 7);
  });
  function pointerEnded(event) {
    if (event.pointerId !== activePointer) return;
    setButtons(event, event.type === "pointercancel" ? 0 : event.buttons & 7);
    if (buttons === 0) activePointer = null;
  }
  screen.addEventListener("pointerup", pointerEnded);
  screen.addEventListener("pointercancel", pointerEnded);
  screen.addEventListener("lostpointercapture", () => {
    if (buttons !== 0) return;
    activePointer = null;
  });
  screen.addEventListener("pointerenter", () => {
    inside = true;
    placeArrow();
  });
  screen.addEventListener("pointerleave", () => {
    inside = false;
    placeArrow();
  });
  function releaseAll() {
    activePointer = null;
    if (buttons !== 0) {
      buttons = 0;
      push({ kind: BUTTONS, a: pointer.x, b: pointer.y, c: 0 });
    }
  }
  window.addEventListener("blur", releaseAll);
  document.addEventListener("visibilitychange", () => {
    if (document.hidden) releaseAll();
    blink(textCursor.shown);
  });
  screen.addEventListener("contextmenu", (event) => event.preventDefault());
  // No double-tap zoom, no text selection by a long press.
  screen.addEventListener("touchstart", (event) => event.preventDefault(), { passive: false });

  // --- Keys -----------------------------------------------------------------

  // Keys that are not characters, by the names the program gives them (its
  // key table, text/keys.h, holds their codes).
  const KEY_NAMES = {
    Enter: "Enter",
    Backspace: "Backspace",
    Escape: "Esc",
    ArrowUp: "Up",
    ArrowDown: "Down",
    ArrowLeft: "Left",
    ArrowRight: "Right",
    Home: "Home",
    End: "End",
    Insert: "Insert",
    Delete: "Delete",
    PageUp: "PgUp",
    PageDown: "PgDn",
  };
  for (let n = 1; n <= 10; ++n) KEY_NAMES[`F${n}`] = `F${n}`;

  // Undo and redo are the page's: they never reach the program's keys.
  function undoRedo(event) {
    if (!(event.ctrlKey || event.metaKey) || event.altKey) return 0;
    const key = event.key.toLowerCase();
    if (key === "z") return event.shiftKey ? REDO : UNDO;
    if (key === "y" && !event.shiftKey) return REDO;
    return 0;
  }

  function typingTarget(target) {
    return target && (target.tagName === "INPUT" || target.tagName === "TEXTAREA" ||
                      target.tagName === "SELECT" || target.isContentEditable);
  }

  document.addEventListener("keydown", (event) => {
    if (!running || typingTarget(event.target)) return;
    const wanted = undoRedo(event);
    if (wanted) {
      event.preventDefault();
      request(wanted);
      return;
    }
    // Everything else goes to the program only while its screen has focus;
    // elsewhere the page's controls work as in any page.
    if (event.target !== screen) return;
    const altGraph = event.getModifierState && event.getModifierState("AltGraph");
    // Tab moves the focus; other shortcuts stay the browser's.
    if (event.key === "Tab") return;
    if (!altGraph && (event.ctrlKey || event.metaKey || event.altKey)) return;
    const keyName = KEY_NAMES[event.key];
    if (keyName) {
      push({ kind: KEY_NAME, text: keyName });
    } else if ([...event.key].length === 1) {
      push({ kind: TEXT, text: event.key });  // the host turns it into code page 437
    } else {
      return;
    }
    event.preventDefault();
  });

  // --- The program's folder -------------------------------------------------

  // Each finished file is kept in IndexedDB as a record of its own (name ->
  // bytes and time): a write or a delete touches only its file, so pages
  // open in two tabs never undo each other's files.
  const DATABASE = "kolvex";
  const STORE = "files";
  let database = null;

  function openDatabase() {
    return new Promise((resolve) => {
      let request;
      try {
        request = indexedDB.open(DATABASE, 1);
      } catch (error) {
        resolve(null);
        return;
      }
      request.onupgradeneeded = () => request.result.createObjectStore(STORE);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => {
        console.warn("the files cannot be kept in this browser", request.error);
        resolve(null);
      };
    });
  }

  // Writes the file `name` through as it now is in the folder (or its
  // absence).
  function keepFile(name) {
    if (!module || !database) return;
    const fs = module.FS;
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
    const transaction = database.transaction(STORE, "readwrite");
    const store = transaction.objectStore(STORE);
    if (record) store.put(record, name);
    else store.delete(name);
    const done = () => {
      document.body.dataset.persisted = String(Number(document.body.dataset.persisted || 0) + 1);
    };
    transaction.oncomplete = done;
    transaction.onerror = () => console.warn(`${name} could not be kept`, transaction.error);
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

  // The program's finished files: names that start with "." are files
  // still being written.
  function folderFiles() {
    if (!module) return [];
    const fs = module.FS;
    const out = [];
    let names = [];
    try {
      names = fs.readdir(FOLDER);
    } catch (error) {
      return out;
    }
    for (const name of names) {
      if (name.startsWith(".")) continue;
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

  const links = new Map();  // name -> { time, url, item }

  // The list of saved files: each name once, the newest first.
  function showFiles() {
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
        const bytes = module.FS.readFile(`${FOLDER}/${file.name}`);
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
    if (!module) return;
    try {
      module.FS.unlink(`${FOLDER}/${name}`);
    } catch (error) {
      return;
    }
    screen.focus({ preventScroll: true });
  }

  // Tells the page when the program finishes a file (the atomic writer
  // renames its temporary file onto the name) or a file goes.
  function watchWrites(fs) {
    // The program names its files relative to its folder; names that
    // start with "." are files still being written.
    const nameInFolder = (where) => {
      const full = (where.startsWith("/") ? where : `${fs.cwd()}/${where}`)
        .replace(/\/\.?\//g, "/");
      const name = full.slice(FOLDER.length + 1);
      const finished = full.startsWith(`${FOLDER}/`) && !name.startsWith(".") && !name.includes("/");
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

  function fileWritten(name) {
    keepFile(name);
    showFiles();
    if (restored) savedSinceRestore = true;
  }

  function download(blob, name) {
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
      entries[file.name] = [module.FS.readFile(`${FOLDER}/${file.name}`), { level: 6 }];
    }
    const zip = fflate.zipSync(entries);
    download(new Blob([zip], { type: "application/zip" }), "kolvex-pictures.zip");
  });

  // --- Pictures -------------------------------------------------------------

  // The picture's part of the screen: at the newest main-loop pass, else as
  // the screen shows it now.
  function pictureImage() {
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
    const match = /^\*?(.+) \u2014 /.exec(title);
    const name = match ? match[1].replace(/\.[^.]*$/, "") : "kolvex";
    return `${name}.png`;
  }

  downloadPngButton.addEventListener("click", () => {
    pictureCanvas().toBlob((blob) => download(blob, pictureName()), "image/png");
  });

  // Keeps the picture's colour numbers in the browser when it is not kept
  // in a file (compressed, as base64 text).
  function keepPicture() {
    if (!module) return;
    // The restored picture saved and nothing changed since: done with it.
    if (pictureKept && savedSinceRestore) localStorage.removeItem(LAST_PICTURE);
    if (pictureKept || !picture) return;
    try {
      const packed = fflate.zlibSync(picture.colours, { level: 6 });
      let text = "";
      for (let i = 0; i < packed.length; i += 0x8000) {
        text += String.fromCharCode.apply(null, packed.subarray(i, i + 0x8000));
      }
      localStorage.setItem(LAST_PICTURE, JSON.stringify({
        width: picture.width, height: picture.height, colours: btoa(text),
        name: title.replace(/^\*/, "").replace(/ \u2014 .*$/, "").replace(/^Kolvex 2\.0$/, ""),
      }));
    } catch (error) {
      console.warn("the picture could not be kept", error);
    }
  }

  // The kept picture as a file the program opens as one step: a short
  // header, then the colour numbers row by row (src/app/web_main.cpp reads it).
  function keptPictureFile() {
    const kept = JSON.parse(localStorage.getItem(LAST_PICTURE) || "null");
    if (!kept) return null;
    const packed = Uint8Array.from(atob(kept.colours), (c) => c.charCodeAt(0));
    const colours = fflate.unzlibSync(packed);
    const header = new TextEncoder().encode(`KOLVEX CANVAS\n${kept.width} ${kept.height}\n`);
    const bytes = new Uint8Array(header.length + colours.length);
    bytes.set(header);
    bytes.set(colours, header.length);
    return { name: kept.name || "RESTORED", bytes };
  }

  function offerRestore() {
    restoreButton.hidden = !localStorage.getItem(LAST_PICTURE);
  }

  restoreButton.addEventListener("click", () => {
    restoreButton.hidden = true;
    if (!module || !running) return;
    let file = null;
    try {
      file = keptPictureFile();
    } catch (error) {
      console.warn("the kept picture cannot be read", error);
    }
    if (!file) return;
    openNow(file.name, file.bytes);
    // Kept until the picture is saved or replaced by a newer unsaved one.
    restored = true;
    screen.focus({ preventScroll: true });
  });

  window.addEventListener("pagehide", keepPicture);

  // --- Opening files --------------------------------------------------------

  // A name the program's line input can take back as typed: printable
  // characters other than comma, quote and the folder separators.
  function typableName(name) {
    let clean = "";
    for (const ch of name) {
      const code = ch.codePointAt(0);
      clean += code > 32 && code < 127 && !",\"/\\".includes(ch) ? ch : "_";
    }
    if (clean.startsWith(".")) clean = `_${clean.slice(1)}`;
    return clean || "_";
  }

  // Opens the file at once (one undoable step), unless a line input waits:
  // then it is put among the program's files for the prompt to take.
  function openBytes(name, bytes) {
    if (!running || !module) return;
    // The page's build reads picture files only.
    const png = [0x89, 0x50, 0x4e, 0x47];
    if (png.every((b, i) => bytes[i] === b)) {
      loadNote.textContent = `${name} is a PNG: the page opens picture files only ` +
        "(kolvex convert on the desktop makes one of a PNG).";
      return;
    }
    loadNote.textContent = "";
    if (textCursor.shown) {
      const clean = typableName(name);
      module.FS.writeFile(`${FOLDER}/${clean}`, bytes);
      fileWritten(clean);
      pendingName = clean;
      loadNote.textContent = `${clean} is ready: press “Type ${clean}” or type its name.`;
      updateTypeName();
      return;
    }
    openNow(name, bytes);
  }

  // Asks the program to open the file as one undoable step, at its next
  // main-loop pass.
  function openNow(name, bytes) {
    try {
      module.FS.mkdir(OPENING);
    } catch (error) {
      // there already
    }
    const where = `${OPENING}/${typableName(name)}`;
    module.FS.writeFile(where, bytes);
    request(OPEN, where);
  }

  async function openFile(file) {
    if (!file) return;
    openBytes(file.name, new Uint8Array(await file.arrayBuffer()));
  }

  function updateTypeName() {
    typeNameButton.hidden = pendingName === null;
    typeNameButton.disabled = !(running && textCursor.shown && pendingName !== null);
    if (pendingName !== null) typeNameButton.textContent = `Type ${pendingName}`;
  }

  picker.addEventListener("change", async () => {
    const file = picker.files && picker.files[0];
    await openFile(file);
    picker.value = "";
  });

  typeNameButton.addEventListener("click", () => {
    if (pendingName === null || !textCursor.shown) return;
    for (const ch of pendingName) push({ kind: TEXT, text: ch });
    push({ kind: KEY_NAME, text: "Enter" });
    pendingName = null;
    loadNote.textContent = "";
    updateTypeName();
    screen.focus({ preventScroll: true });
  });

  let dragDepth = 0;
  document.addEventListener("dragenter", (event) => {
    if (!event.dataTransfer || ![...event.dataTransfer.types].includes("Files")) return;
    event.preventDefault();
    dragDepth += 1;
    dropNote.hidden = false;
  });
  document.addEventListener("dragleave", () => {
    dragDepth = Math.max(0, dragDepth - 1);
    if (dragDepth === 0) dropNote.hidden = true;
  });
  document.addEventListener("dragover", (event) => event.preventDefault());
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    dragDepth = 0;
    dropNote.hidden = true;
    const file = event.dataTransfer && event.dataTransfer.files[0];
    openFile(file);
  });

  // --- Running ------------------------------------------------------------

  async function start() {
    endedLine.hidden = true;
    exitStatus.textContent = "";
    statusLine.textContent = "Running";
    document.body.dataset.state = "starting";
    document.body.dataset.frames = "0";
    queue = [];
    buttons = 0;
    activePointer = null;
    picture = null;
    pictureKept = true;
    restored = false;
    savedSinceRestore = false;
    textCursor = { shown: false, x: 0, y: 0 };
    refusedKeys = 0;
    document.body.dataset.textCursor = "";
    placeCursor();
    let status = 0;
    let failure = null;
    try {
      module = await createKolvex({
        kolvexHost: host,
        print: (text) => console.log(text),
        printErr: (text) => console.warn(text),
      });
      const fs = module.FS;
      fs.mkdir(FOLDER);
      if (!database) database = await openDatabase();
      await restoreFiles(fs);
      watchWrites(fs);
      showFiles();
      offerRestore();
      running = true;
      document.body.dataset.state = "running";
      screen.focus({ preventScroll: true });
      status = await module.ccall("kolvex_run", "number", [], [], { async: true });
    } catch (error) {
      failure = error;
      console.error(error);
    }
    running = false;
    // An unsaved picture is kept now; "Start again" offers it back.
    keepPicture();
    restoreButton.hidden = true;
    pendingName = null;
    updateTypeName();
    loadNote.textContent = "";
    showFiles();
    pointer.shown = false;
    textCursor.shown = false;
    placeArrow();
    placeCursor();
    statusLine.textContent = "";
    if (failure) exitStatus.textContent = `(stopped: ${failure.message || failure})`;
    else if (status !== 0) exitStatus.textContent = `(exit status ${status})`;
    endedLine.hidden = false;
    document.body.dataset.state = "ended";
    document.body.dataset.exitStatus = String(status);
  }

  restartButton.addEventListener("click", () => {
    start();
  });

  new ResizeObserver(layout).observe(stage);
  // A new device pixel ratio (zoom, another monitor) changes the whole
  // scales without changing the stage's size.
  function watchRatio() {
    const query = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener("change", () => {
      layout();
      watchRatio();
    }, { once: true });
  }
  watchRatio();
  layout();

  if ("serviceWorker" in navigator && window.isSecureContext) {
    navigator.serviceWorker.register("kolvex_sw.js").catch((error) => {
      console.warn("no offline copy", error);
    });
  }

  return { start, module: () => module };
})();
