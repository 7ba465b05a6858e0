#include "app/VelmoApp.h"

int main(int argc, char** argv) {
    velmo::VelmoApp app(argc, argv);
    return app.run();
}
