# Screenshots of the player's layouts go to the build tree.
target_compile_definitions(test_player PRIVATE QUILLORY_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
# The listing figure as an X server shows it, under a virtual X server of its own.
find_program(XVFB_RUN xvfb-run)
find_program(XWD xwd)
if(XVFB_RUN AND XWD)
  add_test(NAME player_listing_figure_on_x
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb $<TARGET_FILE:test_player>
                   --gtest_filter=Lists.TheListingFigureIsPaintedOverTheBrowser)
endif()
