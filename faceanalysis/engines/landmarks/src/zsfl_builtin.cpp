/*
 * Starts an engine on the built-in cascade tables, passing on the result and error codes of
 * ZSFL_InitialEngineWithTables unchanged.
 */
#include "landmarks/landmark_tables.h"
#include "landmarks/zsfl.h"

extern "C" int32_t ZSFL_InitialEngine(MHandle pool, ZsflEngine** engine) {
  using namespace lutcascade;
  const ZsflTables tables = {cascade_eye_pair,  cascade_eye_pairWords,  cascade_open_eye, cascade_open_eyeWords,
                             cascade_close_eye, cascade_close_eyeWords, cascade_nose,     cascade_noseWords};
  return ZSFL_InitialEngineWithTables(pool, &tables, engine);
}
