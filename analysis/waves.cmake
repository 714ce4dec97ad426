# Wave estimation and fitting: the numeric part of the remover that models each
# interference instead of notching the spectrum. Plain arrays in, plain arrays out.
add_library(zelkor_waves STATIC
  ${CMAKE_CURRENT_LIST_DIR}/wave_solve.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wave_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wave_workspace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wave_estimate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wave_fit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wave_remover.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wave_samples.cpp)
target_include_directories(zelkor_waves PUBLIC ${PROJECT_SOURCE_DIR})
# The sums over samples may be reordered so they vectorise; the results stay the same
# from run to run and thread to thread, which is what byte identity needs.
target_compile_options(zelkor_waves PRIVATE -O3 -fno-math-errno -fno-trapping-math -fassociative-math -fno-signed-zeros)
