// Resource numbers of the result window's pictures (ResultPictures.rc):
// the 16 x 16 drawings, and the 32 x 32 ones at the same number plus
// IDB_RESULT_LARGE.
#pragma once

#define IDB_RESULT_LOAD 201        // an opened folder
#define IDB_RESULT_SAVE 202        // a diskette
#define IDB_RESULT_OPENFILE 203    // a folder with a sheet of paper
#define IDB_RESULT_OPENFOLDER 204  // two folders
#define IDB_RESULT_REMOVE 205      // a short horizontal bar
#define IDB_RESULT_DELETE 206      // a red cross
#define IDB_RESULT_LARGE 10
#define IDB_RESULT_LOAD_LARGE 211
#define IDB_RESULT_SAVE_LARGE 212
#define IDB_RESULT_OPENFILE_LARGE 213
#define IDB_RESULT_OPENFOLDER_LARGE 214
#define IDB_RESULT_REMOVE_LARGE 215
#define IDB_RESULT_DELETE_LARGE 216
