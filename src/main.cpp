#include "app/CTrawletApp.h"

int main(int argc, char** argv)
{
    trawlet::CTrawletApp app(argc, argv);
    if (!app.InitInstance())
        return 1;
    const int code = app.exec();
    app.ExitInstance();
    return code;
}
