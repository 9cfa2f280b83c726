# find_package(Kit): the imported target Kit::kit, with its headers.
include(${CMAKE_CURRENT_LIST_DIR}/KitTargets.cmake)
