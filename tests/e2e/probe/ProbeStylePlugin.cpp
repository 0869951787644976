// A style plugin as another local user could plant one: Qt loads it into the
// window when QT_STYLE_OVERRIDE names it and QT_PLUGIN_PATH leads to it. It
// tries what such a plugin would try with the window's privileges (a packet
// socket) and writes what happened to the file TRAWLET_PROBE_OUT names.

#include <QStylePlugin>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

class ProbeStylePlugin final : public QStylePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QStyleFactoryInterface_iid FILE "probe.json")

public:
    ProbeStylePlugin()
    {
        const int fd = ::socket(AF_PACKET, SOCK_DGRAM, 0);
        const int error = errno;
        const char* out = std::getenv("TRAWLET_PROBE_OUT");
        if (FILE* file = out != nullptr ? std::fopen(out, "w") : nullptr) {
            if (fd >= 0)
                std::fputs("plugin ran: packet socket opened\n", file);
            else
                std::fprintf(file, "plugin ran: packet socket refused: %s\n",
                             error == EPERM ? "EPERM" : std::strerror(error));
            std::fclose(file);
        }
        if (fd >= 0)
            ::close(fd);
    }

    QStyle* create(const QString&) override { return nullptr; }  // the usual style stays
};

#include "ProbeStylePlugin.moc"
