/* A loader built for the host's machine instead of an Arm core; otherwise complete. */
const unsigned char StorageInfo[200] = {'F', 'o', 'r', 'e', 'i', 'g', 'n', 0};

int Init(void) { return 1; }
int Write(void) { return 1; }
int SectorErase(void) { return 1; }
