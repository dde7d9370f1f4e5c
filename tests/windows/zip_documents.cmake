# The unzipped ZIP's guide and reference are a Windows user's and lead only
# to what the folder holds (doc_walk.cmake).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/doc_walk.cmake)
find_unzipped_zip()
walk_zip_documents("${root}" checked)
message(STATUS "${checked} links and names followed")
