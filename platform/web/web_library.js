// The page's side of the layer as Emscripten library functions: each hands over to the page script
// (page/klonvara_page.js), which keeps the canvas, the sound worklet and the storage.
mergeInto(LibraryManager.library, {
  page_canvas_size: function (width, height) {
    var size = Module.page.canvasSize();
    HEAP32[width >> 2] = size[0];
    HEAP32[height >> 2] = size[1];
  },
  page_present: function (pixels, width, height) {
    Module.page.present(HEAPU8, pixels, width, height);
  },
  page_toggle_fullscreen: function () {
    Module.page.toggleFullscreen();
  },
  page_release_pointer: function () {
    Module.page.releasePointer();
  },
  page_now_ms: function () {
    return performance.now();
  },
  page_save_available: function () {
    return Module.page.saveAvailable ? 1 : 0;
  },
  page_flush_save: function () {
    Module.page.flushSave();
  },
  page_sound_append: function (bytes, size) {
    Module.page.soundAppend(HEAP16.subarray(bytes >> 1, (bytes + size) >> 1));
  },
  page_sound_held_bytes: function () {
    return Module.page.soundHeldBytes();
  },
  page_frame_times: function (game, present, after) {
    Module.page.frameTimes(game, present, after);
  },
  page_test_dt: function () {
    return Module.page.test.dt;
  },
  page_test_seed: function () {
    return Module.page.test.seed;
  },
  page_test_frames: function () {
    return Module.page.test.frames;
  },
  page_test_finished: function (frames) {
    Module.page.testFinished(frames);
  },
  page_record_requested: function () {
    return Module.page.recordRequested ? 1 : 0;
  },
  page_recording_started: function (path) {
    Module.page.recordingStarted(UTF8ToString(path));
  },
});
