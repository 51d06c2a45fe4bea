// HTTP requests as the web listener reads them: the head and its fields, the body by its
// length, the routes and the answers they lead to (a WebSocket upgrade included).
#include <algorithm>

#include "fuzz_board.h"
#include "terminal/listeners.h"
#include "web/web_server.h"
#include "wiring/screen_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Board();
    InitNodeTable();
    const Connection connection = 8000;
    AdmitWebConnection(connection, kListenHttp);
    for (size_t at = 0; at < size && IsHttpConnection(connection); at += 1024)
        ReadHttpRequest(connection, data + at, std::min<size_t>(1024, size - at));
    PumpWebOutput();
    FreeWebConnection(connection);
    return 0;
}
