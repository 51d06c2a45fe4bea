// Orvik: a bulletin-board, teletext and videotex server in one process.
#include "wiring/startup.h"

int main(int argc, char** argv) {
    return GlobalInit(argc, argv);
}
