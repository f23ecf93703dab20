// The page around the program: draws the screens the web host hands over,
// queues pointer, pen, touch and key events for its reads and wakes a read
// parked waiting for them, keeps the program's folder in the browser, offers
// its files for download, opens chosen and dropped files, and keeps an
// unsaved picture across visits. Each part is a module of its own in page/;
// page/numbers.mjs, the numbers it shares with the program, is made by the
// build. This module puts them together and starts the first run (kolvex.js
// and fflate.js, classic scripts before it, have run by then).
import "./page/keys.mjs";
import "./page/pointer.mjs";
import { start } from "./page/running.mjs";
import { watchSize } from "./page/screen_size.mjs";
import { state } from "./page/state.mjs";
import { testHooks } from "./page/test_hooks.mjs";
import { watchVersions } from "./page/updates.mjs";

watchSize();

watchVersions();

testHooks.expose({ start, module: () => state.module });
// Without the program (kolvex.js did not load) the page stays as it is,
// "Starting…".
if (typeof createKolvex === "function") start();
