// The page's versions: the service worker that keeps a whole version of the
// page for offline use (kolvex_sw.js), the "New version ready: reload"
// notice once a newer version is wholly kept, and the program's module
// compiled once, so that "Start again" runs the same version as the page
// whatever the worker has meanwhile.

const notice = document.getElementById("newVersion");
const reloadButton = document.getElementById("reloadNow");

let waiting = null;  // the new version's worker, installed and waiting
let reloading = false;

function offer(worker) {
  waiting = worker;
  notice.hidden = false;
}

export function watchVersions() {
  if (!("serviceWorker" in navigator) || !window.isSecureContext) return;
  const workers = navigator.serviceWorker;
  let controlled = Boolean(workers.controller);
  workers.register("kolvex_sw.js").then((registration) => {
    // A first version has no page of an older one to wait for: it takes
    // this page at once, and nothing is offered.
    if (registration.waiting && workers.controller) offer(registration.waiting);
    registration.addEventListener("updatefound", () => {
      const worker = registration.installing;
      worker?.addEventListener("statechange", () => {
        if (worker.state === "installed" && workers.controller) offer(worker);
      });
    });
  }).catch((error) => {
    console.warn("no offline copy", error);
  });
  workers.addEventListener("controllerchange", () => {
    if (reloading) location.reload();
    // Another tab took the new version: this one goes on with its own
    // files until it is reloaded. (A first worker taking this page is no
    // new version.)
    else if (controlled) offer(null);
    controlled = true;
  });
  reloadButton.addEventListener("click", () => {
    reloading = true;
    if (waiting?.state !== "installed") {
      location.reload();
      return;
    }
    waiting.postMessage("take over");
    // Should the worker never take over (gone meanwhile), reload all the
    // same: the page then gets whichever version is whole.
    setTimeout(() => location.reload(), 5000);
  });
}

let compiled = null;

// Emscripten's instantiateWasm for the program, with kolvex.wasm fetched
// and compiled for the first run only. Throws when it cannot be had (the
// next run tries again).
export async function keptProgram() {
  if (!compiled) {
    const load = () => fetch("kolvex.wasm", { credentials: "same-origin" });
    // A server that does not call it application/wasm still gets it read.
    compiled = WebAssembly.compileStreaming(load()).catch(async () =>
      WebAssembly.compile(await (await load()).arrayBuffer()));
  }
  let module;
  try {
    module = await compiled;
  } catch (error) {
    compiled = null;
    throw error;
  }
  return (imports, receive) => {
    WebAssembly.instantiate(module, imports).then(
      (instance) => receive(instance, module),
      (error) => console.error("the program could not start", error));
    return {};
  };
}
