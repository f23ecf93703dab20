// The page around the program: draws the frames the web host hands over,
// queues mouse and key events for its reads, offers the files the program
// writes as downloads, and puts chosen files among them.
"use strict";

const kolvexPage = (() => {
  const WIDTH = 640;
  const HEIGHT = 480;
  // Event kinds, as src/hosts/web/web_host.cpp reads them.
  const MOVE = 1;
  const BUTTONS = 2;
  const TEXT = 3;
  const KEY_NAME = 4;
  // How often the program's folder is looked at for new files (ms).
  const WATCH_INTERVAL = 250;

  const screen = document.getElementById("screen");
  const arrow = document.getElementById("arrow");
  const frame = document.getElementById("frame");
  const stage = document.getElementById("stage");
  const statusLine = document.getElementById("status");
  const endedLine = document.getElementById("ended");
  const exitStatus = document.getElementById("exitStatus");
  const restartButton = document.getElementById("restart");
  const picker = document.getElementById("picker");
  const loadNote = document.getElementById("loadNote");
  const typeNameButton = document.getElementById("typeName");
  const savedList = document.getElementById("saved");
  const noneSaved = document.getElementById("noneSaved");

  const context = screen.getContext("2d", { alpha: false });
  const image = context.createImageData(WIDTH, HEIGHT);
  const arrowContext = arrow.getContext("2d");

  let module = null;     // the running program's module
  let running = false;
  let folder = null;     // the program's folder in its in-memory files
  let queue = [];        // events for the program's reads, oldest first
  let buttons = 0;       // the button bits as the page last saw them
  let scale = 1;         // device pixels per screen pixel
  let pointer = { shown: false, x: 0, y: 0 };
  let watcher = 0;
  // Every file saved or chosen in this page: name -> bytes. A new run gets
  // them all back in its folder.
  const files = new Map();
  // What the folder held when last looked at: name -> "inode:mtime:size".
  let seen = new Map();

  // --- The screen ---------------------------------------------------------

  // The largest whole number of device pixels per screen pixel that fits.
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const width = stage.clientWidth * ratio;
    const height = stage.clientHeight * ratio;
    scale = Math.max(1, Math.floor(Math.min(width / WIDTH, height / HEIGHT)));
    screen.style.width = `${(WIDTH * scale) / ratio}px`;
    screen.style.height = `${(HEIGHT * scale) / ratio}px`;
    arrow.style.width = `${(arrow.width * scale) / ratio}px`;
    arrow.style.height = `${(arrow.height * scale) / ratio}px`;
    placeArrow();
  }

  function placeArrow() {
    const ratio = window.devicePixelRatio || 1;
    arrow.style.display = pointer.shown ? "block" : "none";
    arrow.style.transform =
      `translate(${(pointer.x * scale) / ratio}px, ${(pointer.y * scale) / ratio}px)`;
  }

  // The screen pixel under a mouse event, clamped into the screen.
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
    started(path) {
      // Runs inside kolvex_run before start-up: give the new run the files.
      folder = path;
      seen = new Map();
      for (const [name, bytes] of files) {
        const where = `${folder}/${name}`;
        module.FS.writeFile(where, bytes);
        seen.set(name, signature(where));
      }
    },
  };

  // --- Mouse and keys -----------------------------------------------------

  function push(event) {
    if (!running) return;
    // Movements between two reads: only the last one matters.
    const last = queue[queue.length - 1];
    if (event.kind === MOVE && last && last.kind === MOVE) queue[queue.length - 1] = event;
    else queue.push(event);
  }

  function buttonBit(button) {
    return button === 0 ? 1 : button === 2 ? 2 : button === 1 ? 4 : 0;
  }

  function setButtons(event, next) {
    if (next === buttons) return;
    buttons = next;
    const p = screenPoint(event);
    push({ kind: BUTTONS, a: p.x, b: p.y, c: buttons });
  }

  screen.addEventListener("mousedown", (event) => {
    event.preventDefault();
    screen.focus();
    setButtons(event, buttons | buttonBit(event.button));
  });
  window.addEventListener("mouseup", (event) => {
    setButtons(event, buttons & ~buttonBit(event.button));
  });
  window.addEventListener("mousemove", (event) => {
    // Over the screen, or anywhere while a button is held (a drag).
    if (event.target !== screen && buttons === 0) return;
    const p = screenPoint(event);
    push({ kind: MOVE, a: p.x, b: p.y });
  });
  window.addEventListener("blur", () => {
    if (buttons !== 0) {
      buttons = 0;
      push({ kind: BUTTONS, a: pointer.x, b: pointer.y, c: 0 });
    }
  });
  screen.addEventListener("contextmenu", (event) => event.preventDefault());

  // Keys that are not characters, by the names the program gives them (its
  // key table, text/keys.h, holds their codes).
  const KEY_NAMES = {
    Enter: "Enter",
    Backspace: "Backspace",
    Escape: "Esc",
    Tab: "Tab",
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

  document.addEventListener("keydown", (event) => {
    if (!running) return;
    const target = event.target;
    if (target && (target.tagName === "INPUT" || target.tagName === "TEXTAREA" ||
                   target.tagName === "SELECT")) return;
    const altGraph = event.getModifierState && event.getModifierState("AltGraph");
    // Shortcuts stay the browser's.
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

  // --- Files --------------------------------------------------------------

  function signature(path) {
    const s = module.FS.stat(path);
    return `${s.ino}:${new Date(s.mtime).getTime()}:${s.size}`;
  }

  // Offers every file that is new or rewritten since the last look. Names
  // that start with "." are the program's unfinished files.
  function watchFolder() {
    if (!module || !folder) return;
    let names;
    try {
      names = module.FS.readdir(folder);
    } catch (error) {
      return;
    }
    for (const name of names) {
      if (name.startsWith(".")) continue;
      const path = `${folder}/${name}`;
      let sig;
      try {
        if (!module.FS.isFile(module.FS.stat(path).mode)) continue;
        sig = signature(path);
      } catch (error) {
        continue;
      }
      if (seen.get(name) === sig) continue;
      seen.set(name, sig);
      const bytes = module.FS.readFile(path);
      files.set(name, bytes);
      offerDownload(name, bytes);
    }
  }

  function offerDownload(name, bytes) {
    noneSaved.hidden = true;
    const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    const item = document.createElement("li");
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    link.textContent = name;
    link.title = `${bytes.length} bytes, saved ${new Date().toLocaleTimeString()}`;
    link.className = "saved-file";
    item.append(link);
    savedList.prepend(item);
  }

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

  picker.addEventListener("change", async () => {
    const file = picker.files && picker.files[0];
    picker.blur();
    if (!file) return;
    const bytes = new Uint8Array(await file.arrayBuffer());
    const name = typableName(file.name);
    files.set(name, bytes);
    if (running && module && folder) {
      const where = `${folder}/${name}`;
      module.FS.writeFile(where, bytes);
      seen.set(name, signature(where));
    }
    picker.value = "";
    loadNote.textContent = `${name} is ready: choose FILE, LOAD and type ${name} and Enter.`;
    typeNameButton.textContent = `Type ${name}`;
    typeNameButton.dataset.name = name;
    typeNameButton.hidden = false;
  });

  typeNameButton.addEventListener("click", () => {
    const name = typeNameButton.dataset.name || "";
    for (const ch of name) push({ kind: TEXT, text: ch });
    push({ kind: KEY_NAME, text: "Enter" });
    typeNameButton.blur();
    screen.focus();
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
    let status = 0;
    let failure = null;
    try {
      module = await createKolvex({
        kolvexHost: host,
        print: (text) => console.log(text),
        printErr: (text) => console.warn(text),
      });
      running = true;
      document.body.dataset.state = "running";
      watcher = window.setInterval(watchFolder, WATCH_INTERVAL);
      screen.focus();
      status = await module.ccall("kolvex_run", "number", [], [], { async: true });
    } catch (error) {
      failure = error;
      console.error(error);
    }
    running = false;
    window.clearInterval(watcher);
    watchFolder();
    pointer.shown = false;
    placeArrow();
    statusLine.textContent = "";
    if (failure) exitStatus.textContent = `(stopped: ${failure.message || failure})`;
    else if (status !== 0) exitStatus.textContent = `(exit status ${status})`;
    endedLine.hidden = false;
    document.body.dataset.state = "ended";
    document.body.dataset.exitStatus = String(status);
  }

  restartButton.addEventListener("click", () => {
    restartButton.blur();
    start();
  });
  window.addEventListener("resize", layout);
  layout();

  return { start, module: () => module };
})();
