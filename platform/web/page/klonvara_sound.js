// The page's sound: an AudioWorklet that plays the game's mixed 16-bit stereo from a ring, with a
// play cursor it reports back and a write cursor the main thread's blocks move on.
class KlonvaraSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.ring = new Float32Array(2 * 44100);   // one second of stereo
    this.frames = this.ring.length / 2;
    this.write = 0;          // frames written so far
    this.play = 0;           // frames played so far
    this.peak = 0;           // loudest sample played since the last report
    this.starved = 0;        // frames played as silence for want of samples, once the first came
    this.blocks = 0;
    this.port.onmessage = (event) => this.take(event.data);
  }

  // A block of interleaved 16-bit samples after what is already queued.
  take(samples) {
    const frames = samples.length >> 1;
    for (let i = 0; i < frames; i++) {
      const at = ((this.write + i) % this.frames) * 2;
      this.ring[at] = samples[2 * i] / 32768;
      this.ring[at + 1] = samples[2 * i + 1] / 32768;
    }
    this.write += frames;
  }

  // What the game has not mixed in time is silence; the play cursor never passes the write cursor.
  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    for (let i = 0; i < left.length; i++) {
      if (this.play < this.write) {
        const at = (this.play % this.frames) * 2;
        left[i] = this.ring[at];
        right[i] = this.ring[at + 1];
        this.peak = Math.max(this.peak, Math.abs(left[i]), Math.abs(right[i]));
        this.play++;
      } else {
        left[i] = 0;
        right[i] = 0;
        if (this.write > 0) this.starved++;
      }
    }
    // About every 6 ms: where the play cursor is, for the output loop's arithmetic.
    if (++this.blocks % 2 === 0) {
      this.port.postMessage({ played: this.play, peak: this.peak, starved: this.starved });
      this.peak = 0;
    }
    return true;
  }
}

registerProcessor("klonvara-sound", KlonvaraSound);
