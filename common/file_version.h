/* A file's version, readable from the file itself without loading or running it: four 32-bit
 * little-endian numbers in an ELF section of their own. The program, its driver library and its
 * command-line tool each carry one. Plain C, shared with the simulator. */
#ifndef DRAVIL_COMMON_FILE_VERSION_H
#define DRAVIL_COMMON_FILE_VERSION_H

#define DRAVIL_FILE_VERSION_SECTION ".dravil_version"

/* Place once in a file: DRAVIL_FILE_VERSION(1, 2, 3, 0); */
#define DRAVIL_FILE_VERSION(a, b, c, d)                                                             \
  __attribute__((used, section(DRAVIL_FILE_VERSION_SECTION))) static const unsigned int           \
      dravil_file_version_numbers[4] = {(a), (b), (c), (d)}

#endif
