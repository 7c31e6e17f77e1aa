/*
 * BringUpProcess must run first, as it creates the gApplication used here.
 */
#include "globals.h"
#include "mapplication.h"
#include "mojuwizard.h"
#include "startup.h"

int main(int argc, char** argv)
{
    BringUpProcess(argc, argv);
    new MoJuWizard;
    gMainWindow->showFullScreen();
    return gApplication->exec();
}
