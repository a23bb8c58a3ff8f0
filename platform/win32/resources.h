// The resource numbers klonvara.rc gives the program's resources and the window layer loads them by.
#pragma once

// The program's icon group: the first icon in the file, the one Explorer shows, and the window's.
#define KLONVARA_ICON_ID 1
