#include "gui/Startup.h"

int main(int argc, char** argv)
{
    return RunKalvento(argc, argv);
}
