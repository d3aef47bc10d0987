# end-to-end tests are registered here
