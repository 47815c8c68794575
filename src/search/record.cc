// The record buffers.
#include "search/record.h"

MessageHeader messageHeader;
uint8_t messageText[MESSAGE_TEXT_SIZE];
