// Resource numbers of the result window's 16 x 16 pictures (ResultPictures.rc).
#pragma once

#define IDB_RESULT_LOAD 201        // an opened folder
#define IDB_RESULT_SAVE 202        // a diskette
#define IDB_RESULT_OPENFILE 203    // a folder with a sheet of paper
#define IDB_RESULT_OPENFOLDER 204  // two folders
#define IDB_RESULT_REMOVE 205      // a short horizontal bar
#define IDB_RESULT_DELETE 206      // a red cross
