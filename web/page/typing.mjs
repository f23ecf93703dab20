// Typing without a keyboard. While the program waits for a key (a line
// input, or a "hit any key") and the last pointer to press on the page was
// a finger, a text field of the page has focus, so that a phone's or
// tablet's own keyboard opens, and a bar above the screen offers the keys
// such keyboards lack (Enter, Esc, Backspace, Left, Right). What is typed
// into the field reaches the program as the keyboard's keys do.
//
// With a mouse (the last pointer pressed was one) nothing of this shows:
// the screen keeps the focus and the keyboard works as ever (page/keys.mjs).
// A pen counts as a finger on a device with a touch screen (a tablet's pen,
// `any-pointer: coarse`), as a mouse elsewhere (a drawing tablet beside a
// keyboard). Before any pointer is pressed, a device whose main pointer is
// coarse (`pointer: coarse`, a phone or tablet) counts as touch.
//
// Phones' keyboards send no usable keydown for most of what they type (229,
// "Unidentified") and may rewrite a word after it was typed (suggestions,
// corrections): the field's text is compared after each change with what it
// held before, and what changed at its end is sent as Backspaces and
// characters. The field holds only what was typed since the program's
// typing point last moved by another key, so its end is always at that
// point. It starts with one line end of its own, for a Backspace with
// nothing typed to delete (a keyboard sends none for an empty field).
// Characters a typed line does not take (an emoji, a curly quote) are not
// sent and leave the field at once, so that it holds what the line shows.
import { EventKind, LINE_CHARACTERS } from "./numbers.mjs";
import { push } from "./events.mjs";
import { KEY_NAMES } from "./keys.mjs";
import { screen, state } from "./state.mjs";
import { testHooks } from "./test_hooks.mjs";

const bar = document.getElementById("keyBar");
const stage = document.getElementById("stage");
const field = document.getElementById("typing");
const START = "\n";
const GAP = 4;  // between the bar and the screen, the screen's focus ring
const LINE_TAKES = new Set(LINE_CHARACTERS);

let waiting = false;  // the program waits for a key
let touch = window.matchMedia("(pointer: coarse)").matches;
let held = START;     // the field's text as last seen

const wanted = () => waiting && touch && state.running;

function key(name) {
  push({ kind: EventKind.KeyName, text: name });
}

// The field back to its start, its caret at the end.
function clearField() {
  field.value = START;
  held = START;
  field.setSelectionRange(START.length, START.length);
}

function update() {
  const on = wanted();
  bar.hidden = !on;
  if (on) {
    placeBar();
    if (document.activeElement !== field) field.focus({ preventScroll: true });
  } else {
    if (document.activeElement === field) screen.focus({ preventScroll: true });
    clearField();
  }
}

// The host's word: the program began or stopped waiting for a key.
export function waitingForKey(now) {
  testHooks.waitingForKey(now);
  if (now === waiting) return;
  waiting = now;
  update();
}

// The run ended (or failed) while it may have been waiting.
export function runEnded() {
  waitingForKey(false);
}

// Where the bar goes: a keyboard opens over the bottom of the page (which
// keeps its size), and a browser pans the page to bring a field it covers
// into view. So the bar (and its field) stays high up: just above the
// screen where the stage leaves room there (a phone held upright), else at
// the top of what is visible, over the page's own bar (beside the screen
// when that bar is: page/screen_size.mjs).
function placeBar() {
  if (bar.hidden) return;
  const view = window.visualViewport;
  const top = view ? view.offsetTop : 0;
  const room = screen.getBoundingClientRect().top - stage.getBoundingClientRect().top;
  const height = bar.offsetHeight;
  const y = room >= height + GAP ? screen.getBoundingClientRect().top - height - GAP : top;
  bar.style.transform = `translateY(${Math.max(top, y)}px)`;
}
window.visualViewport?.addEventListener("resize", placeBar);
window.visualViewport?.addEventListener("scroll", placeBar);
// The screen's own size follows the stage's a moment later.
const moved = new ResizeObserver(placeBar);
moved.observe(stage);
moved.observe(screen);

// What the last pointer pressed says about the keyboard. Its own press
// then gives the field the focus again where it had lost it: to the screen
// (page/pointer.mjs focuses it) or to the bar's buttons. Some browsers open
// their keyboard only for a focus given during a user's gesture, and the
// wait mostly begins after the tap that asked for it: a finger lifted from
// the screen focuses the field anew, which opens the keyboard there (as
// does a tap on the field itself).
const touchScreen = window.matchMedia("(any-pointer: coarse)");
const byTouch = (event) =>
  event.pointerType === "touch" || (event.pointerType === "pen" && touchScreen.matches);
window.addEventListener("pointerdown", (event) => {
  const wasTouch = touch;
  touch = byTouch(event);
  if (touch !== wasTouch) update();
}, { capture: true });
function refocus(event) {
  if (!wanted() || !byTouch(event)) return;
  if (event.target !== screen && !bar.contains(event.target)) return;
  if (event.type === "pointerup" && event.target === screen && document.activeElement === field) {
    field.blur();
  }
  if (document.activeElement !== field) field.focus({ preventScroll: true });
}
window.addEventListener("pointerdown", refocus);
window.addEventListener("pointerup", refocus);

// The bar's keys: a press keeps the focus (and the keyboard) on the field.
for (const button of bar.querySelectorAll("button[data-key]")) {
  button.addEventListener("pointerdown", (event) => event.preventDefault());
  button.addEventListener("mousedown", (event) => event.preventDefault());
  button.addEventListener("click", () => {
    if (!wanted()) return;
    key(button.dataset.key);
    clearField();
  });
}

// A keyboard's named keys (a tablet's keyboard, or a phone's Enter) as the
// screen takes them; characters come by the field's text.
field.addEventListener("keydown", (event) => {
  if (event.isComposing || event.keyCode === 229) return;
  if (event.ctrlKey || event.metaKey) {
    // No undo of the field's own: it would take back what was sent.
    if (["z", "y"].includes(event.key.toLowerCase())) event.preventDefault();
    return;
  }
  const name = KEY_NAMES[event.key];
  if (!name || event.altKey) return;
  event.preventDefault();
  key(name);
  clearField();
});

// A line end the field would take: Enter, whatever sent it.
field.addEventListener("beforeinput", (event) => {
  if (event.inputType === "insertLineBreak" || event.inputType === "insertParagraph") {
    event.preventDefault();
    key("Enter");
    clearField();
  }
});

// The change at the field's end since it was last seen: what it kept
// before the change, the characters it lost after that, and those that
// replaced them.
function changeAtEnd(before, after) {
  const was = [...before];
  const is = [...after];
  let same = 0;
  while (same < was.length && same < is.length && was[same] === is[same]) ++same;
  return { kept: was.slice(0, same).join(""), removed: was.length - same, added: is.slice(same) };
}

field.addEventListener("input", () => {
  if (!wanted()) {
    clearField();
    return;
  }
  const after = field.value;
  const change = changeAtEnd(held, after);
  // The field's own start taken away is a Backspace with nothing typed.
  for (let i = 0; i < change.removed; ++i) key("Backspace");
  let now = change.kept;
  let ended = false;
  for (const ch of change.added) {
    if (ch === "\n") {
      key("Enter");
      ended = true;
    } else if (LINE_TAKES.has(ch)) {
      push({ kind: EventKind.Text, text: ch });  // the host turns it into code page 437
      now += ch;
    }
  }
  // After a line end, or with the field's own start gone: as new.
  if (ended || !now.startsWith(START)) {
    clearField();
    return;
  }
  if (now !== after) {
    field.value = now;
    field.setSelectionRange(now.length, now.length);
  }
  held = now;
});

clearField();
