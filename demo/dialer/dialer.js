// A dialer's rhythm: a call, then a call-result panel that stays until a result is picked
// by a double-click, then the next call after a while. Every event goes to the local
// reporting endpoint so that a test or the demo can tell what happened and when.
(function () {
  const params = new URLSearchParams(location.search);
  const callMs = Number(params.get("call") || 4000);
  const panel = document.getElementById("panel");
  const state = document.getElementById("call-state");
  const detail = document.getElementById("call-detail");
  const counter = document.getElementById("counter");
  let calls = 0;
  let shownAt = null;

  function report(event) {
    event.t = Date.now();
    fetch("/event", { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(event) })
      .catch(() => {});
  }

  // The screen point of a flat-coloured spot of an element: inset from its left edge, at
  // half its height, clear of the label text (the kiosk page has no browser bars above it).
  function flatSpot(element) {
    const r = element.getBoundingClientRect();
    const top = window.screenY + (window.outerHeight - window.innerHeight);
    const x = Math.min(r.left + 12, r.left + r.width / 2);
    return [Math.round(window.screenX + x), Math.round(top + r.top + r.height / 2)];
  }

  function startCall() {
    calls += 1;
    counter.textContent = "Calls: " + calls;
    state.textContent = "On call";
    detail.textContent = "+1 555 01" + String(calls).padStart(2, "0");
    report({ event: "call", call: calls });
    setTimeout(endCall, callMs);
  }

  function endCall() {
    state.textContent = "Wrap-up";
    detail.textContent = "Pick the call result";
    panel.hidden = false;
    // Stamped when the panel has been painted, not when it was asked for.
    requestAnimationFrame(() => requestAnimationFrame(() => {
      shownAt = Date.now();
      report({ event: "panel", call: calls, shown: shownAt });
    }));
  }

  document.querySelectorAll(".dispo").forEach((button) => {
    button.addEventListener("dblclick", (e) => {
      if (panel.hidden) return;
      report({ event: "disposition", call: calls, result: button.dataset.result, shown: shownAt,
               trusted: e.isTrusted });
      panel.hidden = true;
      shownAt = null;
      state.textContent = "Ready";
      detail.textContent = "Waiting for the next call";
      setTimeout(startCall, 1000);
    });
  });

  // Keys that reach the page: the agent's typing while the browser has the keyboard.
  document.addEventListener("keydown", (e) => report({ event: "key", key: e.key }), true);

  // Any click while no call-result panel is up.
  document.addEventListener("mousedown", (e) => {
    if (panel.hidden) report({ event: "stray-click", button: e.button, x: e.screenX, y: e.screenY });
  }, true);

  // Where the logo and the default button are on the screen, said at load and again after
  // every resize: a kiosk window may still be growing to full screen when the page loads
  // (its outer size already the new one, its inner size not yet), and then only the word
  // after the last resize is true. The panel is shown just long enough to be measured,
  // never painted.
  let layouts = 0;
  function reportLayout() {
    const hidden = panel.hidden;
    panel.hidden = false;
    layouts += 1;
    report({ event: "layout", layout: layouts, logo: flatSpot(document.getElementById("logo")),
             default: flatSpot(document.querySelector(".dispo.default")),
             window: [window.screenX, window.screenY, window.outerWidth, window.outerHeight,
                      window.innerWidth, window.innerHeight] });
    panel.hidden = hidden;
  }

  window.addEventListener("resize", reportLayout);
  window.addEventListener("load", () => {
    reportLayout();
    startCall();
  });
})();
