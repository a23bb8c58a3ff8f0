// The decorated window's size on the screen it opens on: the game's 1280 x 720 where there is room.
#include "platform/layers.h"

// The game's picture is 16:9; a smaller window keeps it in whole steps of 16 x 9 pixels, so the
// ratio stays exact.
constexpr int32_t ratio_width = 16;
constexpr int32_t ratio_height = 9;

WindowSize fit_windowed_client(int32_t usable_width, int32_t usable_height, int32_t frame_width, int32_t frame_height) {
    int32_t room_width = usable_width - frame_width;
    int32_t room_height = usable_height - frame_height;
    if (room_width >= windowed_client_width && room_height >= windowed_client_height) {
        return WindowSize{windowed_client_width, windowed_client_height};
    }
    int32_t steps = room_width / ratio_width;
    if (room_height / ratio_height < steps) steps = room_height / ratio_height;
    if (steps < 1) steps = 1;
    return WindowSize{steps * ratio_width, steps * ratio_height};
}
