#pragma once

// Result codes and synthesis states of the local speech engine. The values
// follow the conventions of the MSC speech SDK whose five calls the engine
// offers: 0 is success, every failure has its own non-zero code.
enum MspError {
    MSP_SUCCESS = 0,
    MSP_ERROR_GENERAL = 10100,
    MSP_ERROR_OUT_OF_MEMORY = 10101,
    MSP_ERROR_INVALID_PARA = 10106,       // a required argument is missing
    MSP_ERROR_INVALID_PARA_VALUE = 10107, // a parameter has a value the engine cannot use
    MSP_ERROR_INVALID_HANDLE = 10108,     // no such session
    MSP_ERROR_NOT_INIT = 10111,           // no successful MSPLogin yet
    MSP_ERROR_OVERFLOW = 10113,           // the text is longer than one session accepts
    MSP_ERROR_NO_DATA = 10118,            // an empty text, or audio asked for before any text
    MSP_ERROR_LOAD_MODULE = 10122,        // the synthesiser or its voice data could not be loaded
    MSP_ERROR_INVALID_OPERATION = 10132,  // a call out of order (text after audio began)
    MSP_ERROR_ABORTED = 10133,            // the synthesis was stopped by its caller
};

// Synthesis status reported with every block of audio.
enum MspTtsStatus {
    MSP_TTS_FLAG_STILL_HAVE_DATA = 1,
    MSP_TTS_FLAG_DATA_END = 2,
};
