#include "globals.h"
#include "mapplication.h"
#include "mojuwizard.h"
#include "startup.h"

int main(int argc, char** argv)
{
    BringUpProcess(argc, argv);
    gMainWindow = new MoJuWizard(nullptr);
    gMainWindow->showFullScreen();
    return gApplication->exec();
}
