// Control calls of the scripted test driver: tests set up its answers and read back what it was
// sent. Every variant of the driver exports these beside its driver calls.
#pragma once

extern "C" {

// Back to one probe, default answers, nothing recorded.
void ScriptedDriver_Reset(void);
void ScriptedDriver_SetProbeCount(int count);
// Raw bytes placed at the serial offset of probe index's device-information record (at most 37).
void ScriptedDriver_SetSerial(int index, const char *bytes, int length);
// Result of one driver call: "open", "open_exclusive", "close", "info", "get_device".
void ScriptedDriver_SetResult(const char *call, int result);
// The six bytes that the version command answers when no rule matches it.
void ScriptedDriver_SetVersion(const unsigned char *bytes);
// Adds an answer rule: a block whose command bytes start with prefix gets driverResult and, in its
// data phase, data (the rest zero). Used up after times matches (times < 0: never). Rules are
// tried in the order they were added; without a match the default answer is result 1 with status
// word 0x80 (or the version record).
void ScriptedDriver_AddAnswer(const unsigned char *prefix, int prefixLength, int driverResult,
                              const unsigned char *data, int dataLength, int times);
// Removes every answer rule.
void ScriptedDriver_ClearAnswers(void);
// Each send call takes this long, to let tests see overlapping calls.
void ScriptedDriver_SetSendDelayUs(int microseconds);
// Largest number of send calls that were ever running at once.
int ScriptedDriver_MaxConcurrentSends(void);

// Recorded blocks: the block's bytes and its data phase after the call.
int ScriptedDriver_BlockCount(void);
int ScriptedDriver_GetBlock(int index, unsigned char *block, int blockSize, unsigned char *data, int dataSize);
// Driver calls as text lines ("Vortin_OpenDevice(0,1,0)"), joined by newlines; returns the length.
int ScriptedDriver_GetCalls(char *out, int size);
void ScriptedDriver_ClearRecords(void);

}  // extern "C"
