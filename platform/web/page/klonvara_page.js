// The page around the game: its settings from the address, the canvas and its presentation, the
// input events, the sound worklet, the pack and the save's storage, and the messages a player sees.
"use strict";

(function () {
  const query = new URLSearchParams(location.search);
  const canvas = document.getElementById("screen");
  const messageBox = document.getElementById("message");
  const fullscreenButton = document.getElementById("fullscreen");

  function showMessage(text) {
    messageBox.textContent = text;
  }

  // ---------------------------------------------------------------------------
  // Settings: a test run's fixed step, seed, size and length; config.txt's keys, kept in local storage

  const test = { dt: 0, seed: 1, frames: 0, width: 0, height: 0 };
  const testKeys = new Set(["dt", "seed", "size", "frames", "record"]);
  if (query.has("dt")) test.dt = Math.max(0, parseFloat(query.get("dt")) || 0);
  if (query.has("seed")) test.seed = (parseInt(query.get("seed"), 10) >>> 0) || 1;
  if (query.has("frames")) test.frames = Math.max(0, parseInt(query.get("frames"), 10) || 0);
  const size = /^(\d+)x(\d+)$/.exec(query.get("size") || "");
  if (size) {
    test.width = parseInt(size[1], 10);
    test.height = parseInt(size[2], 10);
    // A test's picture of the canvas is taken from the page's top left corner.
    const stage = document.getElementById("stage");
    stage.style.alignItems = stage.style.justifyContent = "flex-start";
  }

  const configKey = "klonvara.config";

  // The keys given in the address replace the ones kept from earlier visits; a page whose local
  // storage is refused uses the address alone.
  function configText() {
    let kept = {};
    try {
      kept = JSON.parse(localStorage.getItem(configKey) || "{}") || {};
    } catch (e) {
      kept = {};
    }
    for (const [key, value] of query) {
      if (!testKeys.has(key) && /^[a-z_]+$/.test(key)) kept[key] = String(value).replace(/\s/g, "");
    }
    try {
      localStorage.setItem(configKey, JSON.stringify(kept));
    } catch (e) {
      // storage refused: nothing is kept
    }
    return Object.keys(kept).map((key) => key + " = " + kept[key] + "\n").join("");
  }

  // ---------------------------------------------------------------------------
  // The canvas: the page's window in device pixels; a portrait screen shows the game letterboxed

  let cssWidth = 0;
  let cssHeight = 0;

  function canvasSize() {
    const ratio = window.devicePixelRatio || 1;
    let width = test.width;
    let height = test.height;
    let w = width / ratio;
    let h = height / ratio;
    if (!test.width) {
      w = window.innerWidth;
      h = window.innerHeight;
      if (h > w) h = Math.floor((w * 9) / 16);
      width = Math.round(w * ratio);
      height = Math.round(h * ratio);
    }
    if (w !== cssWidth || h !== cssHeight) {
      cssWidth = w;
      cssHeight = h;
      canvas.style.width = w + "px";
      canvas.style.height = h + "px";
    }
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    return [width, height];
  }

  // ---------------------------------------------------------------------------
  // Presentation: the back buffer as a WebGL2 texture, its blue and red swapped by the shader; each
  // canvas pixel fetches its own texel, so the picture is the back buffer's to the bit.

  const gl = canvas.getContext("webgl2", {
    alpha: false, antialias: false, depth: false, stencil: false, premultipliedAlpha: false,
    preserveDrawingBuffer: false, powerPreference: "high-performance",
  });
  let texture = null;
  let textureWidth = 0;
  let textureHeight = 0;
  let context2d = null;
  let imageData = null;

  function compile(kind, source) {
    const shader = gl.createShader(kind);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    return shader;
  }

  if (gl) {
    const program = gl.createProgram();
    // One triangle over the whole canvas.
    gl.attachShader(program, compile(gl.VERTEX_SHADER, `#version 300 es
      void main() {
        vec2 corner = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
        gl_Position = vec4(corner, 0.0, 1.0);
      }`));
    // Row 0 of the back buffer is the bottom one, as in the canvas's own coordinates. The texel's
    // bytes are the pixel's blue, green, red: read as red, green, blue, they are swapped back.
    gl.attachShader(program, compile(gl.FRAGMENT_SHADER, `#version 300 es
      precision highp float;
      uniform highp sampler2D picture;
      out vec4 colour;
      void main() {
        vec4 texel = texelFetch(picture, ivec2(gl_FragCoord.xy), 0);
        colour = vec4(texel.b, texel.g, texel.r, 1.0);
      }`));
    gl.linkProgram(program);
    gl.useProgram(program);
    gl.bindVertexArray(gl.createVertexArray());
  } else {
    context2d = canvas.getContext("2d", { alpha: false });
  }

  function presentWebGL(heap, pixels, width, height) {
    if (!texture || width !== textureWidth || height !== textureHeight) {
      if (texture) gl.deleteTexture(texture);
      texture = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, texture);
      gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, width, height);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
      textureWidth = width;
      textureHeight = height;
    }
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE,
                     heap.subarray(pixels, pixels + width * height * 4));
    gl.viewport(0, 0, width, height);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
  }

  // Without WebGL2: each pixel converted to the canvas's RGBA bytes, rows turned top-down.
  function present2d(heap, pixels, width, height) {
    if (!imageData || imageData.width !== width || imageData.height !== height) {
      imageData = context2d.createImageData(width, height);
    }
    const source = new Uint32Array(heap.buffer, pixels, width * height);
    const target = new Uint32Array(imageData.data.buffer);
    for (let y = 0; y < height; y++) {
      const from = (height - 1 - y) * width;
      const to = y * width;
      for (let x = 0; x < width; x++) {
        const p = source[from + x];
        target[to + x] = 0xff000000 | ((p & 0xff) << 16) | (p & 0xff00) | ((p >>> 16) & 0xff);
      }
    }
    context2d.putImageData(imageData, 0, 0);
  }

  function present(heap, pixels, width, height) {
    if (gl) presentWebGL(heap, pixels, width, height);
    else if (context2d) present2d(heap, pixels, width, height);
    page.frames++;
  }

  // ---------------------------------------------------------------------------
  // Full screen: F11 and the button; a refusal changes nothing

  function toggleFullscreen() {
    const done = document.fullscreenElement ? document.exitFullscreen()
                                            : document.documentElement.requestFullscreen({ navigationUI: "hide" });
    if (done && done.catch) done.catch(() => {});
  }

  // ---------------------------------------------------------------------------
  // Sound: an AudioContext started by the first click or touch, playing the worklet's ring

  const bytesPerSecond = 44100 * 4;
  const sound = { context: null, node: null, handed: 0, played: 0, reportedAt: 0, pending: [], silentSince: -1,
                  peak: 0, starved: 0 };
  // The worklet reports its play cursor every few milliseconds; in between it is taken as moving on
  // with the clock, for no longer than this.
  const reportGuessMilliseconds = 50;

  function soundAppend(samples) {
    const block = new Int16Array(samples);
    sound.handed += block.length * 2;
    if (sound.node) sound.node.port.postMessage(block, [block.buffer]);
    else if (sound.silentSince < 0) sound.pending.push(block);
  }

  // Until the sound starts nothing plays, so the game's voices wait; a page that cannot play sound
  // plays on silent, its voices moving on with the clock.
  function soundHeldBytes() {
    const now = performance.now();
    if (sound.silentSince >= 0) {
      const clock = Math.floor(((now - sound.silentSince) * bytesPerSecond) / 4000) * 4;
      sound.played = Math.min(sound.handed, Math.max(sound.played, clock));
      return Math.max(0, sound.handed - sound.played);
    }
    let played = sound.played;
    if (sound.node && sound.context.state === "running") {
      const since = Math.min(now - sound.reportedAt, reportGuessMilliseconds);
      played = Math.min(sound.handed, played + Math.floor((since * bytesPerSecond) / 4000) * 4);
    }
    return Math.max(0, sound.handed - played);
  }

  function playSilent() {
    if (sound.silentSince >= 0) return;
    sound.pending = [];
    sound.node = null;
    sound.silentSince = performance.now() - (sound.played * 1000) / bytesPerSecond;
  }

  function startSound() {
    if (sound.context || sound.silentSince >= 0) return;
    const AudioContextType = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextType || !window.AudioWorkletNode) {
      playSilent();
      return;
    }
    try {
      sound.context = new AudioContextType({ sampleRate: 44100, latencyHint: "interactive" });
    } catch (e) {
      playSilent();
      return;
    }
    sound.context.audioWorklet.addModule("klonvara_sound.js").then(() => {
      const node = new AudioWorkletNode(sound.context, "klonvara-sound",
                                        { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
      node.port.onmessage = (event) => {
        sound.played = event.data.played * 4;
        sound.reportedAt = performance.now();
        sound.peak = Math.max(sound.peak, event.data.peak);
        sound.starved = event.data.starved;
      };
      node.connect(sound.context.destination);
      for (const block of sound.pending) node.port.postMessage(block, [block.buffer]);
      sound.pending = [];
      sound.node = node;
    }).catch(playSilent);
    const resumed = sound.context.resume();
    if (resumed && resumed.catch) resumed.catch(playSilent);
  }

  // ---------------------------------------------------------------------------
  // Input: the pointer lock's motion and the left button; the first click starts the sound and the
  // lock and nothing else, a click without the lock takes it again; a finger drags and taps

  let gestureSeen = false;
  let pressSent = false;

  function locked() {
    return document.pointerLockElement === canvas;
  }

  // The first gesture of the page is the browser's condition for sound; it is not the game's click.
  function firstGesture() {
    if (gestureSeen) return false;
    gestureSeen = true;
    startSound();
    return true;
  }

  function requestLock() {
    const asked = canvas.requestPointerLock();
    if (asked && asked.catch) asked.catch(() => {});
  }

  canvas.addEventListener("mousedown", (event) => {
    if (event.button !== 0) return;
    canvas.focus();
    if (firstGesture()) {
      requestLock();
      return;
    }
    // A click without the lock takes it again; while paused it also plays on.
    if (!locked()) {
      requestLock();
      if (!Module._web_game_paused()) return;
    }
    pressSent = true;
    Module._web_left_button(1);
  });
  document.addEventListener("mouseup", (event) => {
    if (event.button !== 0 || !pressSent) return;
    pressSent = false;
    Module._web_left_button(0);
  });
  document.addEventListener("mousemove", (event) => {
    if (locked()) Module._web_pointer_motion(Math.round(event.movementX), Math.round(event.movementY));
  });
  document.addEventListener("pointerlockchange", () => {
    Module._web_pointer_lock(locked() ? 1 : 0);
  });
  document.addEventListener("visibilitychange", () => Module._web_focus_changed(document.hidden ? 1 : 0));
  // The game's keys as their event letters, pressed and released. Escape is the browser's under the
  // pointer lock (the lost lock is the game's Escape), so it goes to the game only while paused,
  // when the page holds no lock.
  const gameKeys = { KeyP: "P", Pause: "P", KeyM: "M", Escape: "E" };
  function gameKey(event, down) {
    const letter = gameKeys[event.code];
    if (!letter || event.repeat) return;
    if (letter === "E" && (locked() || !Module._web_game_paused())) return;
    event.preventDefault();
    Module._web_key((down ? letter : letter.toLowerCase()).charCodeAt(0));
  }
  window.addEventListener("keydown", (event) => {
    if (event.key !== "F11") {
      gameKey(event, true);
      return;
    }
    event.preventDefault();
    if (!event.repeat) toggleFullscreen();
  });
  window.addEventListener("keyup", (event) => gameKey(event, false));
  fullscreenButton.addEventListener("click", (event) => {
    event.stopPropagation();
    firstGesture();
    toggleFullscreen();
    canvas.focus();
  });

  // A finger: its drag steers as the mouse does (in device pixels, the fractions carried), a short
  // touch that stays in place is a click, and the page's first touch only starts the sound.
  const finger = { id: null, x: 0, y: 0, carryX: 0, carryY: 0, travel: 0, start: 0, first: false };
  const tapTravel = 12;        // CSS pixels a tap may wander
  const tapMilliseconds = 400;

  canvas.addEventListener("touchstart", (event) => {
    event.preventDefault();
    const touch = event.changedTouches[0];
    if (finger.id !== null || !touch) return;
    finger.id = touch.identifier;
    finger.x = touch.clientX;
    finger.y = touch.clientY;
    finger.carryX = finger.carryY = finger.travel = 0;
    finger.start = performance.now();
    finger.first = firstGesture();
  }, { passive: false });

  function ownTouch(event) {
    for (const touch of event.changedTouches) if (touch.identifier === finger.id) return touch;
    return null;
  }

  canvas.addEventListener("touchmove", (event) => {
    event.preventDefault();
    const touch = ownTouch(event);
    if (!touch) return;
    const ratio = window.devicePixelRatio || 1;
    const dx = touch.clientX - finger.x;
    const dy = touch.clientY - finger.y;
    finger.travel += Math.abs(dx) + Math.abs(dy);
    finger.x = touch.clientX;
    finger.y = touch.clientY;
    finger.carryX += dx * ratio;
    finger.carryY += dy * ratio;
    const right = Math.trunc(finger.carryX);
    const down = Math.trunc(finger.carryY);
    finger.carryX -= right;
    finger.carryY -= down;
    if (right || down) Module._web_pointer_motion(right, down);
  }, { passive: false });

  function touchEnded(event) {
    event.preventDefault();
    const touch = ownTouch(event);
    if (!touch) return;
    finger.id = null;
    const tap = event.type === "touchend" && finger.travel <= tapTravel &&
                performance.now() - finger.start <= tapMilliseconds;
    if (tap && !finger.first) {
      Module._web_left_button(1);
      Module._web_left_button(0);
    }
  }
  canvas.addEventListener("touchend", touchEnded, { passive: false });
  canvas.addEventListener("touchcancel", touchEnded, { passive: false });

  // ---------------------------------------------------------------------------
  // A recorded session (record=1 in the address): the game writes it in Emscripten's memory, the
  // button saves its text as it stands, up to the last frame, and the recording goes on

  const recordButton = document.getElementById("record");
  let recordingPath = "";

  function recordingStarted(path) {
    recordingPath = path;
    recordButton.hidden = false;
  }

  function recordingText() {
    if (!recordingPath) return "";
    Module._web_mark_recording();
    return FS.readFile(recordingPath, { encoding: "utf8" });
  }

  recordButton.addEventListener("click", (event) => {
    event.stopPropagation();
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([recordingText()], { type: "text/plain" }));
    link.download = "klonvara-session.txt";
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    canvas.focus();
  });

  // ---------------------------------------------------------------------------
  // Files: the pack fetched before the game starts, the save's folder kept in IndexedDB

  const packName = "klonvara.data";
  let flushing = false;
  let flushAgain = false;

  // Written back after each job that may have written the save; one write-back at a time, the
  // last one asked for always follows.
  function flushSave() {
    if (!page.saveAvailable) return;
    if (flushing) {
      flushAgain = true;
      return;
    }
    flushing = true;
    FS.syncfs(false, () => {
      flushing = false;
      if (flushAgain) {
        flushAgain = false;
        flushSave();
      }
    });
  }

  function fetchPack() {
    addRunDependency("klonvara-pack");
    fetch(packName).then((response) => {
      if (!response.ok) throw new Error(response.status + " " + response.statusText);
      return response.arrayBuffer();
    }).then((bytes) => {
      FS.writeFile("/pack/assets.pak", new Uint8Array(bytes));
      removeRunDependency("klonvara-pack");
    }).catch((error) => {
      page.failed = true;
      showMessage("Klonvara cannot start: its game data (" + packName + ") could not be fetched (" +
                  error.message + ").\nReload the page; if this goes on, the site is missing that file.");
    });
  }

  // IndexedDB refused (a private window, storage switched off) or too slow to answer: no save.
  function openSaveFolder() {
    addRunDependency("klonvara-save");
    let answered = false;
    function answer(available) {
      if (answered) return;
      answered = true;
      page.saveAvailable = available;
      removeRunDependency("klonvara-save");
    }
    setTimeout(() => answer(false), 5000);
    try {
      FS.mount(IDBFS, {}, "/save");
      FS.syncfs(true, (error) => answer(!error));
    } catch (e) {
      answer(false);
    }
  }

  // ---------------------------------------------------------------------------
  // The runtime: what the game writes to stderr is kept; the message of a game that cannot go on
  // (a damaged pack) is shown on the page.

  let lastError = "";

  // The frames' times, for the tests and the benchmark: [game, present, after] in milliseconds, the
  // frame's start since the page's, the last ones kept.
  const keptFrames = 600;
  const frameTimes = [];
  function keepFrameTimes(game, present, after) {
    if (frameTimes.length === keptFrames) frameTimes.shift();
    frameTimes.push([game, present, after, performance.now() - game - present - after]);
  }

  const page = {
    test, canvasSize, present, toggleFullscreen, soundAppend, soundHeldBytes, flushSave,
    releasePointer: () => { if (locked()) document.exitPointerLock(); },
    saveAvailable: false, frames: 0, finishedFrames: 0, failed: false, runtimeReady: -1,
    frameTimes: keepFrameTimes, times: frameTimes,
    soundRunning: () => !!(sound.context && sound.context.state === "running" && sound.node),
    soundPeak: () => sound.peak,
    soundStarved: () => sound.starved,
    message: () => messageBox.textContent,
    testFinished: (frames) => { page.finishedFrames = frames; },
    recordRequested: query.get("record") === "1", recordingStarted, recordingText,
  };
  window.klonvara = page;

  window.Module = {
    page,
    canvas,
    print: (text) => console.log(text),
    printErr: (text) => {
      lastError = text;
      console.warn(text);
    },
    onRuntimeInitialized: () => {
      page.runtimeReady = performance.now();
    },
    preRun: [() => {
      FS.mkdir("/pack");
      FS.mkdir("/save");
      FS.writeFile("/config.txt", configText());
      fetchPack();
      openSaveFolder();
    }],
    quit: (status, toThrow) => {
      if (status !== 0) {
        page.failed = true;
        if (typeof Browser !== "undefined" && Browser.mainLoop) Browser.mainLoop.pause();
        showMessage("Klonvara cannot go on: " + lastError.replace(/^klonvara: /, ""));
      }
      throw toThrow;
    },
    onAbort: (what) => {
      page.failed = true;
      showMessage("Klonvara stopped: " + what);
    },
  };
})();
