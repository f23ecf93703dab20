// The events the page queues for the program's reads, in order, and the
// wake-up of a read parked waiting for one.
import { EventKind, PointerKeyKind } from "./numbers.mjs";
import { state } from "./state.mjs";
import { testHooks } from "./test_hooks.mjs";

let queue = [];        // events for the program's reads, oldest first
let wakeUp = null;     // resumes a parked read
let wakeTimer = 0;
let wakeScheduled = false;

export function nextEvent() {
  return queue.length > 0 ? queue.shift() : null;
}

// A read with nothing to do waits here until the next event (or
// `timeoutMs`, when not negative).
export function park(resume, timeoutMs) {
  if (queue.length > 0 || !state.running) {
    resume();
    return;
  }
  wakeUp = resume;
  if (timeoutMs >= 0) wakeTimer = setTimeout(wake, timeoutMs);
}

// A new run starts with nothing queued.
export function clearEvents() {
  queue = [];
}

function wake() {
  wakeScheduled = false;
  clearTimeout(wakeTimer);
  wakeTimer = 0;
  const resume = wakeUp;
  wakeUp = null;
  if (resume) resume();
}

export function push(event) {
  if (!state.running) return;
  // Movements between two reads: only the last one matters.
  const last = queue[queue.length - 1];
  if (event.kind === EventKind.Move && last && last.kind === EventKind.Move) {
    queue[queue.length - 1] = event;
  } else {
    queue.push(event);
  }
  const key = event.kind === EventKind.Text || event.kind === EventKind.KeyName ||
              (event.kind === EventKind.PointerKey && event.a !== PointerKeyKind.SpaceUp);
  if (key) testHooks.keyQueued();
  // Wake a parked read once this handler's events are all queued.
  if (wakeUp && !wakeScheduled) {
    wakeScheduled = true;
    queueMicrotask(wake);
  }
}

export function request(kind, path = "") {
  push({ kind: EventKind.Request, a: kind, text: path });
}
