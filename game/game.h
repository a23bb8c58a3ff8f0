// The game: its one state record, its tables, and every operation of the frame, grouped by the file that holds it.
#pragma once

#include "platform/platform.h"
#include "audio/audio.h"
#include "render/render.h"
#include "assets/assets.h"

// ---------------------------------------------------------------------------
// Modes

// The level's game mode; clearing a mode's level starts the next one.
enum GameMode : int32_t {
    MODE_BREAKOUT = 0,
    MODE_POWER_BREAKOUT = 1,
    MODE_PONG = 2,
    MODE_TETRIS = 3,
    MODE_SPACE_INVADERS = 4,
};

constexpr int32_t mode_count = 5;

// Clearing this mode's level leads back to the title screen; every other clear starts the next mode.
constexpr GameMode last_mode = (GameMode)(mode_count - 1);

// Inside the arena walls, and outside them.
struct ModeColours {
    uint32_t arena_colour;
    uint32_t frame_colour;
};

extern const ModeColours mode_colours[mode_count];

// The titles as the title screen draws them; a backslash starts the second line.
extern const char* const mode_titles[mode_count];

// Background of the title screen, toward which and from which the transitions fade.
constexpr uint32_t title_colour = 0x112A34;

// The title screen's banner and its two corner pieces; the level transitions fade and slide the same pieces.
constexpr Vec2 banner_centre = {0, 30};
constexpr Vec2 banner_half_size = {120, 15.25f};
constexpr uint32_t banner_colour = 0x2B454F;
constexpr Vec2 corner_half_size = {60, 40};
constexpr float corner_angle = 45.0f;
constexpr uint32_t corner_colour = 0x15A427;

// The title logo's picture (its slot, or the flash's slot while it flashes) lies on the banner here.
constexpr int32_t logo_image_slot = 7;
constexpr int32_t logo_flash_image_slot = 8;
constexpr Vec2 logo_centre = {0, 28};
constexpr Vec2 logo_half_size = {28.57f, 2.1f};
constexpr float corner_title_inset = 20.0f;   // beyond the side walls while the title shows

// ---------------------------------------------------------------------------
// Sounds, by their slot in the pack

enum SoundSlot : int32_t {
    SOUND_TITLE_MUSIC = 0,
    SOUND_GAME_MUSIC = 1,
    SOUND_STREAK_FIRST = 2,    // 2 .. 6: one per streak length 0 .. 4
    SOUND_LEVEL_LOST = 18,
    SOUND_SHIELD_HUM = 19,
    SOUND_HIT = 20,
    SOUND_WHOOSH = 21,
    SOUND_LEVEL_START = 22,
    SOUND_SERVE = 23,
    SOUND_KNOCK = 24,
    SOUND_BALL_HUM = 25,
    SOUND_FIRE_START = 26,
    SOUND_FIRE_CRACKLE = 27,
    SOUND_STEP = 28,
    SOUND_GOOD_CATCH = 29,
    SOUND_BAD_CATCH = 30,
    SOUND_SELECT = 31,
    SOUND_FAST_HIT = 32,
    SOUND_TO_PLAY = 33,
    SOUND_BRICK_FIRST = 34,    // 34 .. 38: brick hits, one chosen at random
    SOUND_MOTION_LOOP = 39,    // the paddle's and the capsules' loops
};

// The brick hits from SOUND_BRICK_FIRST on, for breaks and landings.
constexpr int32_t brick_sound_count = 5;

// ---------------------------------------------------------------------------
// World

// Rest positions of the arena: side walls at x = ±85, top wall at y = 45; open at the bottom.
constexpr float arena_rest_half_width = 85.0f;
constexpr float arena_rest_half_height = 45.0f;

// A ball whose square reaches below this line is lost (or bounced by the shield).
constexpr float floor_line_y = -50.0f;

// The three springy walls; a ball strike sets a wall's velocity, the springs pull it back to rest.
struct Arena {
    float left_x, left_velocity;
    float right_x, right_velocity;
    float top_y, top_velocity;
    float half_width;     // rest distance of each side wall from the centre
    float half_height;    // rest height of the top wall
};

// ---------------------------------------------------------------------------
// Paddle and balls

constexpr float paddle_base_y = -40.0f;
constexpr Vec2 paddle_rest_half_size = {10.0f, 2.0f};

struct Paddle {
    Vec2 position;         // y is reset to base_y at the start of every frame
    Vec2 velocity;         // x follows the paddle spring; y stays 0
    Vec2 half_size;        // recomputed every frame; (10, 2) at rest
    float target_x;        // where the mouse wants the centre; kept between frames
    float base_y;
    float lag_speed;       // (target_x - position.x) / dt of the last frame; 0 after the target hit a wall
    float squash;          // positive: narrower and taller
    float squash_velocity;
    float frame_target_x;  // this frame's target, fixed by update_paddle and stored by finish_paddle
};

constexpr uint32_t BALL_ACTIVE = 1u << 0;  // the slot is in use
constexpr uint32_t BALL_SHOT = 1u << 1;    // a gun shot

constexpr int32_t ball_slot_count = 16;
constexpr int32_t ball_voice_slot_count = 3;  // balls 0..2 own a hum and a fire voice
constexpr float ball_rest_radius = 0.75f;

// Every serve and level start sends slot 0 down from here.
constexpr Vec2 serve_position = {0, 40};
constexpr float serve_speed = 50.0f;

// Slot 0 is the ball in play; the other slots hold gun shots.
struct Ball {
    uint32_t flags;
    Vec2 position;
    Vec2 velocity;
    Vec2 next_position;      // end point of the current sub-step
    float radius;            // half side of the square; swells on contact and shrinks back to 0.75
    float base_speed;        // 50 for the served ball, 75 for shots
    float speed_scale;       // 1 at a serve; raised to a struck brick's speed_level; never lowered
    float trail_timer;
    int32_t met_brick;         // the last sub-step struck a brick or moved wedged in one
    PlayingSound* hum_voice;   // sound 25, slots 0..2 only; kept across resets
    PlayingSound* fire_voice;  // sound 27, slots 0..2 only; kept across resets
};

// ---------------------------------------------------------------------------
// Capsules and timed effects

enum PowerUpKind : int32_t {
    POWERUP_NONE = 0,
    POWERUP_SHIELD = 1,
    POWERUP_FIRE = 2,
    POWERUP_GUN = 3,
    POWERUP_SKULL = 4,
    POWERUP_SOLID = 5,
    POWERUP_REVERSE = 6,
    POWERUP_SLOW = 7,
};

constexpr int32_t powerup_kind_count = POWERUP_SLOW + 1;

// The helpful kinds (shield, fire, gun) and the harmful ones (skull, solid, reverse, slow) each stand
// together, so that one draw picks among them.
constexpr int32_t first_helpful_kind = POWERUP_SHIELD;
constexpr int32_t helpful_kind_count = 3;
constexpr int32_t first_harmful_kind = POWERUP_SKULL;
constexpr int32_t harmful_kind_count = 4;

struct GameState;

// What a capsule kind is. Its effect when caught: the timer gains effect_seconds; besides, fire sounds
// as it starts, the gun gains a charge and the skull costs a life.
struct CapsuleKind {
    int32_t helps;              // 1 for the helpful kinds
    int32_t icon;               // picture slot of the capsule and of its row in the effect column; -1: none
    float GameState::*timer;    // the effect time a catch lengthens; null for the gun, the skull and kind 0
    int32_t catch_sound;        // sound slot a catch plays
};

// By kind; kind 0 is a free slot.
extern const CapsuleKind capsule_kinds[powerup_kind_count];

constexpr int32_t powerup_slot_count = 16;

// Capsules fall at this steady speed, in units per second.
constexpr float capsule_fall_speed = 15.0f;

// 1 for the kinds whose effect helps the player (shield, fire, gun), 0 for the others, a free slot
// and any number that is no kind.
int32_t powerup_helps(int32_t kind);

// A helpful kind, from one draw: first_helpful_kind + random_next() % helpful_kind_count.
int32_t draw_helpful_kind();

// A harmful kind, from one draw: first_harmful_kind + random_next() % harmful_kind_count.
int32_t draw_harmful_kind();

// None or a helpful kind, a quarter each, from one draw: random_next() % (helpful_kind_count + 1).
int32_t draw_helpful_kind_or_none();

// A capsule's half size when it is released; it wobbles about this while it falls.
constexpr Vec2 capsule_half_size = {2, 2};

// A falling capsule; kind 0 is a free slot.
struct PowerUp {
    int32_t kind;
    Vec2 position;
    float pulse;            // 0 .. 1, drives the size wobble
    int32_t pulse_rising;
    Vec2 half_size;         // (2, 2) at spawn
    PlayingSound* voice;    // the capsule's own looping hum (sound 39), silent while the slot is free
};

// ---------------------------------------------------------------------------
// Mode rules: one block, three layouts over the same storage; only the current mode's is meaningful

constexpr int32_t max_pieces = 40;

struct PongModeState {
    Vec2 opponent_velocity;
    Vec2 opponent_position;      // parent of the opponent wall's bricks
    float opponent_half_width;   // 18.9, set by start_level
    int32_t opponent_at_wall;    // 1 while held at a side limit
};

struct TetrisModeState {
    int32_t piece_count;                 // pieces made so far in this level
    int32_t warning_played;              // the mid-step warning has sounded in this step
    int32_t last_column;                 // column of the previous piece
    Vec2 piece_positions[max_pieces];    // by piece index; the bricks of a piece hang on it
    float step_timer;                    // time within the current two-second step
    int32_t rotation_phase;              // 0 .. 3
    int32_t big_pieces_pending;          // made at the end of the frame
    int32_t spawner_on;
    float spawner_timer;
    float spawner_interval;
    int32_t stage;                       // 0 .. 4
    int32_t drops_on;                    // pieces may carry capsules
    int32_t rotate_now;                  // a stage-3 step happened this frame
};

struct InvaderModeState {
    Vec2 formation_offset;   // parent of every invader brick
    float march_timer;
    float march_interval;    // 2 at level start, shrinking
    int32_t moving_right;
    int32_t descend_next;
    int32_t descended;       // 1 only in a frame whose step was a drop
    int32_t march_count;
};

union ModeState {
    PongModeState pong;
    TetrisModeState tetris;
    InvaderModeState invaders;
};

// ---------------------------------------------------------------------------
// Bricks

constexpr int32_t brick_slot_count = 1024;
constexpr int32_t brick_link_count = 4;

struct Brick {
    Vec2 local_position;      // relative to parent, or absolute when parent is null
    Vec2 position;            // world centre, recomputed by update_brick
    Vec2* parent;             // null, the pong opponent position or the invader formation offset
    Vec2 half_size;
    float speed_level;        // a ball that hits the brick raises its speed scale to at least this
    int32_t hits;             // hits left; 0 = destroyed or never filled
    uint32_t colour;
    int32_t drop_kind;        // capsule kind released on destruction, 0 = none
    Brick* links[brick_link_count];  // destroyed together with this one; filled from the front
    int32_t piece;            // falling-piece index (TETRIS only)
};

// The invader figure, top row first; every character other than a space is one brick.
constexpr int32_t invader_row_count = 8;
extern const char* const invader_rows[invader_row_count];

// ---------------------------------------------------------------------------
// Particles

constexpr int32_t particle_slot_count = 1024;

// A small rotated square flying in a straight line; live while life > 0, drawn at opacity min(life, 1).
struct Particle {
    Vec2 position;
    Vec2 velocity;
    Vec2 half_size;
    float angle;      // degrees
    float life;
    float fade_rate;  // life lost per second
    uint32_t colour;
};

// ---------------------------------------------------------------------------
// Progress and the save file

struct ModeProgress {
    int32_t locked;       // non-zero while the mode cannot be chosen
    int32_t best_score;   // best score of a cleared level
};

// Identical in memory and in the save file (game_files.save): eleven little-endian int32.
struct SaveRecord {
    int32_t valid;        // 1 in every record the game accepts
    ModeProgress modes[mode_count];
};
static_assert(sizeof(SaveRecord) == 44, "the save file is 44 bytes");
static_assert(sizeof(SaveRecord) <= max_save_file_bytes, "the platform takes the whole record");

// ---------------------------------------------------------------------------
// The game's one record. Zero before the first frame; the first call gives it its starting values.

struct GameState {
    int32_t initialised;          // the first call's start-up has run

    // Flow
    GameMode mode;
    int32_t on_title;
    float transition_time;        // > 0 while the intro or outro runs
    int32_t start_sound_pending;  // the first play frame after the intro plays the level chime
    int32_t level_start_pending;
    int32_t level_start_mode;
    int32_t serve_pending;
    int32_t fresh_serve;          // balls pass through bricks until the ball first touches the paddle

    // Progress
    int32_t lives;
    int32_t score;
    int32_t combo;                // bricks destroyed since the ball last touched the paddle or the shield
    int32_t bricks_destroyed;
    int32_t brick_count;          // next brick slot to fill = bricks made since the level started

    // Camera: the offset itself is the renderer's shake_offset
    Vec2 shake_velocity;

    Arena arena;
    Paddle paddle;
    Ball balls[ball_slot_count];

    // Timed effects
    float shield_time;
    float shield_glow;
    float fire_time;
    int32_t gun_charges;
    float solid_time;
    float reverse_time;
    float slow_time;
    PowerUp powerups[powerup_slot_count];
    int32_t powerup_next;

    ModeState mode_state;

    Brick bricks[brick_slot_count];

    Particle particles[particle_slot_count];
    int32_t particle_next;

    SaveRecord save_record;

    // Transitions
    int32_t intro_whoosh_played;
    int32_t brick_landed[brick_slot_count];

    // Break sounds
    float last_break_time;        // total_time at the previous destruction that played sounds
    int32_t break_streak;         // 0 .. 4

    // Title screen
    int32_t title_selection;      // highlighted mode, or 5 for none

    // Beat clock
    float beat_timer;
    int32_t beat_step;            // 0 .. 11
    int32_t beat_count;           // 0 .. 3
    int32_t blink;

    // Pause and mute
    int32_t paused;               // play stands still and the frozen picture shows the pause panel
    int32_t muted;                // every voice silent, whatever the volumes
    float sound_note_time;        // > 0 while the note saying the sound went off or on shows
    int32_t frozen_width;         // the back buffer the frozen picture is in; another one (a resize
    int32_t frozen_height;        // while paused) is drawn again from the state
    uint32_t* frozen_pixels;

    // Persistent looping voices
    PlayingSound* title_music_voice;
    PlayingSound* game_music_voice;
    PlayingSound* paddle_voice;
    PlayingSound* shield_voice;
    // Panning: the game float each voice follows (follow_with_pan), by pool index
    float* pan_followed[voice_count];
};

extern GameState game;

// ===========================================================================
// frame.cpp: the frame

// game_update_and_render (platform/platform.h) is the one entry point. The first call loads the pack,
// makes the 26 persistent voices, reads the save file and the configuration file, then runs a frame.

// ===========================================================================
// snapshot.cpp: the whole state

// Everything the game's frames read and change besides the back buffer and the game's files: the game
// record, the voice pool, the generator, the camera and the shared values.
struct GameSnapshot {
    GameState game;
    PlayingSound voices[voice_count];
    PlayingSound* free_voices;
    int32_t next_fresh_voice;
    int32_t reserved_voices;
    float* listener;
    uint32_t random_state;
    Vec2 shake_offset;
    float total_time;
    int32_t running;
    float mouse_sensitivity;
    int32_t lock_fps;
};

// Copies the whole state into snapshot, and back: a run of frames after a save is undone by the
// restore. Main thread, while no mixer runs over the voices (a sound thread would race the copy).
void save_game_snapshot(GameSnapshot* snapshot);
void restore_game_snapshot(const GameSnapshot* snapshot);

// ===========================================================================
// voices.cpp: the game's voices

// Starts a one-shot of the sound in slot at its default volume and speed.
PlayingSound* play_slot(int32_t slot);

// volume = target_volume = volume at once. Voice fields the mixer reads are written with voice_store.
void set_voice_volume(PlayingSound* voice, float volume);

// volume = target_volume = 0; a voice that does not exist (null) is skipped.
void silence_voice(PlayingSound* voice);

// The voice's pan follows the game float at x (null: no pan source). The mixer never reads the game's
// floats themselves, which the game writes all through a frame: it reads a copy per voice (and one of
// the paddle's x for the listener) that the end of every frame publishes with voice_store.
void follow_with_pan(PlayingSound* voice, float* x);

// play_sound_varied of sound, its pan following x through follow_with_pan (same draws, same order).
PlayingSound* play_sound_panned(Sound* sound, float variation, float* x);

// The game float the voice's pan follows: the one given to follow_with_pan, else pan_source itself.
const float* followed_position(const PlayingSound* voice);

// The end of a frame: the paddle's x for the listener and every followed position, as the frame left
// them. A voice taken over since it was given its position no longer reads its copy, which then stays
// as it was.
void publish_pan_sources();

// Start-up, before any voice plays: the mixer's listener reads the published copy of the paddle's x.
void start_listener();

// Start-up, once the pack is loaded: the 26 persistent looping voices, silent but the title music
// (which the play music follows), from index 0 of the pool, which hands them out no more.
void make_persistent_voices();

// ===========================================================================
// arena.cpp: springs, the arena walls and the clear

// Longest step a spring takes at once. Up to this the springs settle; a longer frame (a slow machine,
// a hitch) would make the stiffest of them (the shake, the paddle) swing further every frame, so it is
// taken as equal steps no longer than this.
constexpr float spring_step_limit = 1.0f / 30.0f;

// A damped spring toward rest: v += a dt, then x += a dt² / 2 + v dt with the new v, with
// a = (rest - x) × stiffness - v × damping; frames longer than spring_step_limit in equal steps.
void step_spring(float* x, float* velocity, float rest, float stiffness, float damping, float dt);

// One step of the three wall springs toward rest, then draw_arena_frame.
void step_arena_walls(float dt);

// The frame colour painted around the arena, where its walls stand.
void draw_arena_frame();

// Every pixel of back_buffer in colour: the first thing every screen draws.
void clear_back_buffer(uint32_t colour);

// The play frame's first drawing: the whole buffer in the mode's arena colour.
void draw_arena_background();

// ===========================================================================
// paddle.cpp: the paddle

// The paddle's centre (and its target) stays this far inside the side walls.
constexpr float paddle_travel_margin = 10.0f;

// Slow effect: mouse motion moves the target a tenth as far.
constexpr float slow_factor = 0.1f;

// Start of every frame: mouse motion moves the target (kept inside the walls), the squash and
// paddle springs step, the shape follows the speed.
void update_paddle(const GameInput* input, float dt);

// End of every frame: stores the target and lag speed, counts the shield down, draws the paddle and
// steers the paddle and shield voices. dt must not be 0.
void finish_paddle(float dt);

// ===========================================================================
// balls.cpp: the balls

// Every active ball moves through the frame in sub-steps, colliding with the paddle, walls, floor and bricks.
void update_balls(float dt);

// Hums, trails, the ball squares and their shrinking back to rest.
void draw_balls(float dt);

// Handles serve_pending: clears the balls and capsules, serves slot 0 from (0, 40) and ends the effects.
void serve_ball();

// ===========================================================================
// levels.cpp: level start and layouts

// Takes the ring slot brick_count, zeroes it, advances brick_count (1023 wraps to 0) and returns it.
Brick* new_brick();

// Resets the level (mode clamped: >= 5 becomes 0, < 0 becomes 4) and lays out the mode's bricks.
void start_level(int32_t requested_mode);

// A grid of rows × columns bricks centred on x = -x_shift; row 0 lowest, upper rows faster and yellower.
void add_brick_grid(int32_t columns, int32_t rows, Vec2 gap, float x_shift, float y_base, Vec2 half_size,
                    float base_speed_level, Vec2* parent);

// One invader figure (46 bricks) with its top row at centre.y, hung on the invader formation offset.
void add_invader(Vec2 centre);

// Empties all 16 ball slots, keeping (and silencing) their hum and fire voices.
void reset_balls();

// Empties the ball slots and capsules, ends the timed effects and puts slot 0 at the serve point
// moving straight down at serve speed (a fresh serve).
void put_first_ball_in_play();

// 1: to the title screen (music, effects, capsules, score reset); 0: to play (walls pushed out,
// start_level(mode)). Either way the transition animation starts with transition_time = 1.
void switch_screen(int32_t to_title);

// What a click on an unlocked mode of the title screen does: mode = that mode, then switch_screen(0).
void choose_mode(GameMode mode);

// ===========================================================================
// bricks.cpp: brick behaviour by mode and the level transitions

// Derives the brick's world position from its mover; checks the falling-piece and invader hazards at the paddle line.
void update_brick(Brick* brick, GameMode mode);

// The level intro at t (1 down to 0): background fades in, title pieces slide out, bricks drop in.
void draw_level_intro(float t, float dt);

// The outro at a (0 up to 1): live bricks stay, the title colour veils them, title pieces slide in.
void draw_title_outro(float a, float dt);

// Every live brick where it stands, in slot order.
void draw_bricks();

// ===========================================================================
// destruction.cpp / progress.cpp: destruction, scoring, lives and the save file

// Splinters, a ghost flying from the ball, score, capsule drop; with effects also the break sounds and
// the linked bricks (one level deep, without effects).
void destroy_brick(Brick* brick, Ball* ball, int32_t with_effects);

// Counts and scores one destroyed brick, runs the falling-pieces stages and the level-clear test.
void record_destroyed_brick();

// Shake, one life less; serves again while lives remain and restart is 0, else restarts the level
// with sound 18, unless a level start (a clear or a restart) is already pending: that one stands.
void lose_life(int32_t restart);

// save_record = defaults, then the file's first 44 bytes when its first integer (the save's version)
// is 1. A save whose version is above 1 comes from a newer build: it is left as it is for the whole run.
void load_save_record();

// Replaces the save file with a copy of save_record, crash-safe, making its folder first if need be;
// the write itself runs off the frame and a failure is silent. Nothing while save_file_writes is 0,
// nor when the save file read at start-up came from a newer build.
void write_save_record();

// 1 at start. 0 while the game runs on copies of its state (the player bot's look-ahead): clears then
// change save_record only, and never the file.
extern int32_t save_file_writes;

// The lives and the score in a row above the top wall, where it stands at rest.
void draw_lives_and_score();

// ===========================================================================
// particles.cpp: particles and screen shake

// One particle at particle_next with a random velocity in ±spread (two draws, x first).
Particle* spawn_particle(Vec2 position, float spread, Vec2 half_size, float angle, float life, float fade_rate,
                         uint32_t colour);

// count particles whose size and life drift by up to ±10 % from one to the next; five draws each.
void spawn_particle_burst(int32_t count, Vec2 position, float spread, float size, float life, uint32_t colour);

// Every live particle fades, moves and is drawn.
void update_and_draw_particles(float dt);

// Replaces the camera's velocity with a random one in ±strength per axis.
void shake_kick(float strength);

// One step of the camera's shake spring toward rest (shake_offset, per axis).
void step_shake_spring(float dt);

// ===========================================================================
// pieces.cpp: falling pieces

// The cells of the small pieces: the level's first piece, the spawner's and the stages'.
constexpr float small_piece_half_size = 1.5f;

// One piece of four bricks in column (-1: random, never the last column twice), cells of half size
// cell_half_size; link non-zero links the four bricks to each other.
void spawn_piece(int32_t column, float cell_half_size, int32_t link);

// ===========================================================================
// powerups.cpp: capsules and timed effects

// Capsules fall, wobble, hum, are caught by the paddle (starting their effect) or lost below the floor.
void update_powerups(float dt);

// The shield glow fades in or out and is drawn below the paddle line.
void update_shield_glow(float dt);

// fire, solid, reverse and slow times count down while above 0.
void count_down_effects(float dt);

// The column of active effects in the lower left corner, with their remaining times.
void draw_effect_column();

// ===========================================================================
// modes.cpp: the mode rules

// The pong opponent chases the ball, the falling pieces sink and turn, the invaders march.
void update_mode(GameMode mode, float dt);

// End of a falling-pieces frame: the pending big pieces are made and the stage may move on.
void make_requested_pieces();

// ===========================================================================
// gun.cpp: gun shots

// Two shots leave the middle of the paddle's top edge, up-right then up-left.
void fire_gun();

// ===========================================================================
// pause.cpp: pause, mute and the player's volumes

// While paused the music plays on at this share of its volume.
constexpr float paused_music_share = 0.35f;

// The start of every frame, before anything moves: M turns all sound off or on (anywhere); out of
// the title screen P (the pause key) or, with pause_on_focus_loss set, the window losing the focus
// pauses the play. While paused, P or a click plays on, Escape plays on into the way to the title.
// Returns 1 when this frame is a paused one: nothing may move, and draw_pause_screen draws it.
// play_input is the input the frame plays with: input, less the press that played on.
int32_t update_pause(const GameInput* input, GameInput* play_input);

// A paused frame: the frozen picture (drawn again from the state when the back buffer was replaced)
// dimmed once, the panel saying how to go on.
void draw_pause_screen();

// After a frame that played: the note saying the sound went off or on, while it lasts.
void draw_sound_note(float dt);

// The group gains the mixer plays at: the volumes of config.txt, none while muted, and while paused
// no sound but the music, softer. At the default volumes of 1, not muted and not paused, both 1.
void publish_voice_gains();

// ===========================================================================
// title.cpp: the title screen

// The menu: logo, the five modes with their best scores, hover highlight and a click that starts a mode.
void draw_title_screen(const GameInput* input);

// The centre x of the title screen's column of mode column (0 .. 4).
float title_column_x(int32_t column);
