// Stand-in until this part of the game is built.
#include "bridge/orders.h"

namespace bridge {

void showOrders(Game&) {}
void drawBridge(Game&) {}

}  // namespace bridge
