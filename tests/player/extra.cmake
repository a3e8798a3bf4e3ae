# Screenshots of the player's layouts go to the build tree.
target_compile_definitions(test_player PRIVATE QUILLORY_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
# The listing figure as an X server shows it, under a virtual X server of its own.
find_program(XWD xwd)
if(XWD)
  quillory_test_on_x(player_listing_figure_on_x test_player Lists.TheListingFigureIsPaintedOverTheBrowser)
endif()
