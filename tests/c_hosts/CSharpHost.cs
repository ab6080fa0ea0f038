// A .NET host (run here under Mono) that P/Invokes the library's C
// interface: it makes a tree in the empty directory it is given, walks it
// and counts, stops from the callback after N entries, and prunes a
// directory. Records are passed by pointer and hold no bool, so the same
// declarations serve on Win64. Exits 0 when all holds.
using System;
using System.IO;
using System.Runtime.InteropServices;

static class Ferrow
{
    const string Library = "ferrow";

    public const int Ok = 0, Stopped = -9, IterOver = -11;
    public const int OptionsVersion = 1;
    public const int Descend = 0, Prune = 1;

    [StructLayout(LayoutKind.Sequential)]
    public struct TimeRange
    {
        public long FromSeconds, UntilSeconds;
        public uint FromNanoseconds, UntilNanoseconds;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Options
    {
        public uint Version, Size, Workers, DirectoriesInFlight, Kinds, Flags, Details, BatchSize;
        public long MinSize, MaxSize;
        public TimeRange LastWriteRange, CreationRange;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Entry
    {
        public IntPtr Path, Name;
        public long PathLength, NameLength, FolderLength, Size, LastWriteSeconds, CreationSeconds;
        public ulong Device, Inode, LinkCount, AllocatedSize;
        public uint LastWriteNanoseconds, CreationNanoseconds, Kind, Flags;
        public int Depth;
        public uint Details, Mode, OwnerId, GroupId, LinkTargetKind;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Directory
    {
        public IntPtr Path, Name;
        public long PathLength, NameLength;
        public int Depth;
        public uint Flags;
    }

    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate int EntryCallback(IntPtr user, ref Entry entry);
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate int DirectoryFilter(IntPtr user, ref Directory directory);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern uint ferrow_version();
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int ferrow_options_init(ref Options options, uint version);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int ferrow_search_new(out IntPtr search);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int ferrow_search_free(IntPtr search);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int ferrow_search_set_options(IntPtr search, ref Options options);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int ferrow_search_add_root(IntPtr search, byte[] path, long length);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int ferrow_search_set_entry_callback(IntPtr search, EntryCallback callback, IntPtr user);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int ferrow_search_set_directory_filter(IntPtr search, DirectoryFilter filter, IntPtr user);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int ferrow_search_run(IntPtr search);

    public static string Text(IntPtr pointer, long length)
    {
        var bytes = new byte[length];
        Marshal.Copy(pointer, bytes, 0, (int)length);
        return System.Text.Encoding.UTF8.GetString(bytes);
    }
}

static class CSharpHost
{
    static int failures;

    static void Check(bool condition, string what)
    {
        if (condition) return;
        Console.Error.WriteLine("csharp_host: failed: " + what);
        ++failures;
    }

    static int Main(string[] arguments)
    {
        if (arguments.Length != 1) { Console.Error.WriteLine("usage: CSharpHost EMPTY-DIRECTORY"); return 2; }
        string root = arguments[0];
        // 24 files, 6 of them below a directory named "skip".
        for (int index = 0; index < 24; ++index)
        {
            string folder = Path.Combine(root, index % 4 == 0 ? Path.Combine("p", "skip") : (index % 2 == 0 ? "p" : "q"));
            System.IO.Directory.CreateDirectory(folder);
            File.WriteAllText(Path.Combine(folder, "f" + index + ".txt"), "cs");
        }

        Check(Ferrow.ferrow_version() >= 1, "the library serves version 1");
        IntPtr search;
        Check(Ferrow.ferrow_search_new(out search) == Ferrow.Ok, "ferrow_search_new");
        var options = new Ferrow.Options();
        Check(Ferrow.ferrow_options_init(ref options, Ferrow.OptionsVersion) == Ferrow.Ok, "ferrow_options_init");
        options.Workers = 4;
        Check(Ferrow.ferrow_search_set_options(search, ref options) == Ferrow.Ok, "ferrow_search_set_options");
        byte[] rootBytes = System.Text.Encoding.UTF8.GetBytes(root);
        Check(Ferrow.ferrow_search_add_root(search, rootBytes, rootBytes.Length) == Ferrow.Ok, "ferrow_search_add_root");

        int count = 0, stopAfter = 0, outside = 0;
        // Kept in locals for as long as the search may call them.
        Ferrow.EntryCallback onEntry = (IntPtr user, ref Ferrow.Entry entry) =>
        {
            if (!Ferrow.Text(entry.Path, entry.PathLength).StartsWith(root)) ++outside;
            ++count;
            return stopAfter != 0 && count == stopAfter ? 1 : 0;
        };
        Ferrow.DirectoryFilter pruneSkip = (IntPtr user, ref Ferrow.Directory directory) =>
            Ferrow.Text(directory.Name, directory.NameLength) == "skip" ? Ferrow.Prune : Ferrow.Descend;
        Ferrow.ferrow_search_set_entry_callback(search, onEntry, IntPtr.Zero);

        Check(Ferrow.ferrow_search_run(search) == Ferrow.Ok, "a walk ends well");
        Check(count == 24, "a walk counts 24 files, not " + count);
        Check(outside == 0, "every path lies below the root");

        count = 0;
        stopAfter = 5;
        Check(Ferrow.ferrow_search_run(search) == Ferrow.Stopped, "a stop from the callback ends the run");
        Check(count == 5, "a stop after 5 delivers 5, not " + count);

        count = 0;
        stopAfter = 0;
        Ferrow.ferrow_search_set_directory_filter(search, pruneSkip, IntPtr.Zero);
        Check(Ferrow.ferrow_search_run(search) == Ferrow.Ok, "a pruned walk ends well");
        Check(count == 18, "a pruned walk counts 18 files, not " + count);

        Check(Ferrow.ferrow_search_free(search) == Ferrow.Ok, "ferrow_search_free");
        GC.KeepAlive(onEntry);
        GC.KeepAlive(pruneSkip);
        if (failures == 0) Console.WriteLine("csharp_host: ok");
        return failures == 0 ? 0 : 1;
    }
}
