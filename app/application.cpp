/*
 * Holds the program's one TApplication, built on the first call to Application().
 */
#include "app/application.h"

TApplication& Application() {
    static TApplication app;
    return app;
}
