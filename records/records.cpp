#include "records/records.h"

void tApoint::SetError() {
    direction = "err";
    isDlu = 0;
    ltg1 = -1;
    ltg2 = -1;
    pdcLink = -1;
    counters.fill(-1);
}
