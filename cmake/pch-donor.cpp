// The translation unit that the precompiled Qt headers are built with (see OuxunPch.cmake).
