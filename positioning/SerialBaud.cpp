// Baud rates termios has no constant for (14400, 56000, 128000, 256000) go
// through the kernel's termios2 interface. Kept apart: its header clashes with
// <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

int SetArbitraryBaud(int fd, int baud)
{
    struct termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0)
        return -1;
    t.c_cflag &= ~CBAUD;
    t.c_cflag |= BOTHER;
    t.c_ispeed = unsigned(baud);
    t.c_ospeed = unsigned(baud);
    return ioctl(fd, TCSETS2, &t);
}
